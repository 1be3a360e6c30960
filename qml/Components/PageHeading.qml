import QtQuick
import QtQuick.Layouts

// The top of a function page: its icon and bold title over a black rule.
ColumnLayout {
    id: heading

    // The icon's name in the image folder, without the "_black.svg" ending.
    property string iconName: ""
    property string title: ""

    Layout.fillWidth: true
    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 30
        spacing: 10

        Image {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            sourceSize: Qt.size(20, 20)
            fillMode: Image.PreserveAspectFit
            source: heading.iconName ? "qrc:/qml/imgs/" + heading.iconName + "_black.svg" : ""
        }

        Text {
            objectName: "pageTitle"
            Layout.fillWidth: true
            text: heading.title
            font.pointSize: 12
            font.bold: true
        }
    }

    HorizontalLine {
        Layout.fillWidth: true
        borderColor: "#000000"
    }
}
