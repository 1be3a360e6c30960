import QtQuick

// Cancel button of the dialogs. The label is fixed; `content` is accepted
// because the dialog classes set it.
Item {
    id: root

    property string content: ""

    signal click

    implicitWidth: 80
    implicitHeight: 25

    Rectangle {
        anchors.fill: parent
        color: mouse.containsMouse ? "#e9e9e9" : "#f5f5f5"
        border.width: 1
        border.color: "#f5f5f5"
        radius: 3
        clip: true

        Text {
            anchors.centerIn: parent
            text: "取 消"
            color: "#000000"
            font.pointSize: 11
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        cursorShape: containsMouse ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.click()
    }
}
