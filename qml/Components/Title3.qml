import QtQuick

// Field label; a line break in `content` starts a new line.
Item {
    id: root

    property string content: ""
    property int fontSize: 11
    property string fontColor: "#000000"
    property bool fontBold: false

    implicitWidth: label.implicitWidth
    implicitHeight: 25

    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        text: root.content
        font.pointSize: root.fontSize
        font.bold: root.fontBold
        color: root.fontColor
    }
}
