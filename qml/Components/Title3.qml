import QtQuick

// Field label; a line break in `content` starts a new line, and a text wider
// than the label's width wraps.
Item {
    id: root

    property string content: ""
    property int fontSize: 11
    property string fontColor: "#000000"
    property bool fontBold: false

    implicitWidth: label.implicitWidth
    implicitHeight: Math.max(25, label.implicitHeight)

    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        width: root.width
        wrapMode: Text.Wrap
        text: root.content
        font.pointSize: root.fontSize
        font.bold: root.fontBold
        color: root.fontColor
    }
}
