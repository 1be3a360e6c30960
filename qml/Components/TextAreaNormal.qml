import QtQuick
import QtQuick.Controls.Basic

TextArea {
    id: control

    implicitHeight: 20
    leftPadding: 6
    topPadding: 5
    bottomPadding: 3
    font.pointSize: 10
    wrapMode: TextEdit.NoWrap
    selectByMouse: true
    selectionColor: "#a9a9a9"
    selectedTextColor: "#000000"

    background: Rectangle {
        color: "transparent"
        border.width: 1
        border.color: "#a9a9a9"
        radius: 3
    }
}
