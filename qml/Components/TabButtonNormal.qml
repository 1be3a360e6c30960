import QtQuick
import QtQuick.Controls.Basic

TabButton {
    id: control

    property string content: ""

    implicitHeight: 25
    text: content

    contentItem: Text {
        text: control.content
        font.pointSize: 11
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: control.checked || control.hovered ? "#ffffff" : "#000000"
    }

    background: Rectangle {
        radius: 3
        color: control.checked ? "#000000" : control.hovered ? "#6a6a6a" : "transparent"
    }
}
