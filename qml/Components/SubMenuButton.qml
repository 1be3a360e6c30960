import QtQuick

// Entry of a sub-menu page: icon and label over the full width of its column.
Item {
    id: root

    property int buttonId: -1
    property string iconFolder: ""
    property bool checked: false
    property string iconName: ""
    readonly property string iconPath: iconFolder + iconName + (checked ? "_blue.svg" : "_black.svg")
    property string btnContent: ""

    signal clicked(int buttonID)

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    implicitHeight: 35

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: mouse.containsMouse ? "#d3d3d3" : "transparent"
    }

    Row {
        anchors.fill: parent
        leftPadding: 10
        spacing: 10

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            sourceSize: Qt.size(20, 20)
            fillMode: Image.PreserveAspectFit
            // Built from the parts, not from iconPath, so it never reads a stale path.
            source: root.iconName !== "" ? root.iconFolder + root.iconName + (root.checked ? "_blue.svg" : "_black.svg") : ""
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.btnContent
            font.pointSize: 11
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked(root.buttonId)
    }
}
