import QtQuick

// The "提交" button of the function pages; an outline button with an 11 pt label.
Item {
    id: root

    property string content: ""
    property string btnType: ""

    signal customClicked

    implicitWidth: 80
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
            font.pointSize: 11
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
