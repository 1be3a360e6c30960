import QtQuick
import QtQuick.Controls.Basic

TextField {
    id: control

    property string holderText: ""

    implicitHeight: 25
    leftPadding: 6
    topPadding: 2
    bottomPadding: 1
    font.pointSize: 11
    selectByMouse: true
    selectionColor: "#a9a9a9"
    selectedTextColor: "#000000"
    placeholderText: holderText

    background: Rectangle {
        color: "transparent"
        border.width: 1
        border.color: "#a9a9a9"
        radius: 3
    }
}
