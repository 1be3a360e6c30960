import QtQuick

// A button of the dialogs: a fixed label on a rounded panel, 80 x 25. Items
// declared inside it lie on the panel above the label.
Item {
    id: root

    // Accepted because the dialog classes set it; the label stays `label`.
    property string content: ""
    property string label: ""
    property color fillColor: "#ffffff"
    property color borderColor: "#ffffff"
    property color textColor: "#000000"
    readonly property alias hovered: mouse.containsMouse

    default property alias face: panel.data

    signal click

    implicitWidth: 80
    implicitHeight: 25

    Rectangle {
        id: panel
        anchors.fill: parent
        color: root.fillColor
        border.width: 1
        border.color: root.borderColor
        radius: 3
        clip: true

        Text {
            anchors.centerIn: parent
            text: root.label
            color: root.textColor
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
