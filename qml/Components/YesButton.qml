import QtQuick

// Confirm button of the dialogs. The label is fixed; `content` is accepted
// because the dialog classes set it.
Item {
    id: root

    property string content: ""

    signal click

    implicitWidth: 80
    implicitHeight: 25

    Rectangle {
        anchors.fill: parent
        color: "#000000"
        border.width: 1
        border.color: "#4d4d4d"
        radius: 3
        clip: true

        Text {
            anchors.centerIn: parent
            text: "确 定"
            color: "#ffffff"
            font.pointSize: 11
        }

        Rectangle {
            anchors.fill: parent
            color: "#ffffff"
            opacity: 0.3
            visible: mouse.containsMouse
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
