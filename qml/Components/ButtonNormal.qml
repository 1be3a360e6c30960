import QtQuick

// Outline push button.
Item {
    id: root

    property string content: ""
    property int fontSize: 10

    signal customClicked

    implicitWidth: 60
    implicitHeight: 25

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        radius: 3
        clip: true
        border.width: 1
        border.color: mouse.containsMouse ? "#0066ff" : "#a9a9a9"

        Text {
            anchors.centerIn: parent
            text: root.content
            font.pointSize: root.fontSize
            color: mouse.containsMouse ? "#0066ff" : "#212020"
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onClicked: root.customClicked()
    }
}
