import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "qrc:/qml/Components"

// The yes/no question. Cancel sits to the left of OK.
DialogWindow {
    id: window
    property string message: ""

    width: 400
    height: 200
    heading: "询问"
    radius: 8
    spacing: 0

    Item { Layout.preferredHeight: 15 }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: 0

        Title3 {
            objectName: "questionText"
            Layout.fillWidth: true
            Layout.topMargin: 15
            content: window.message
            fontSize: 11
        }
        Item { Layout.fillHeight: true }
    }

    DialogButtonRow {
        spacing: 20
        NoButton {
            objectName: "btnNo"
            content: "取 消"
        }
        YesButton {
            objectName: "btnYes"
            content: "确 定"
        }
    }
}
