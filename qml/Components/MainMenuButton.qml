import QtQuick
import QtQuick.Controls.Basic

// Icon button of the navigation bar. The owner keeps the selection and binds
// `checked`; the button never changes it itself.
Item {
    id: root

    property int buttonId: -1
    property string iconName: ""
    property bool checked: false
    property string iconFolder: "../"
    property string tipText: ""
    readonly property string iconPath: iconFolder + iconName + (checked ? "_blue.svg" : "_black.svg")

    signal clicked(int buttonID)

    implicitWidth: 40
    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: mouse.containsMouse ? "#d3d3d3" : "transparent"
    }

    Image {
        anchors.centerIn: parent
        width: 24
        height: 24
        sourceSize: Qt.size(24, 24)
        fillMode: Image.PreserveAspectFit
        // Built from the parts, not from iconPath, so it never reads a stale path.
        source: root.iconName !== "" ? root.iconFolder + root.iconName + (root.checked ? "_blue.svg" : "_black.svg") : ""
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked(root.buttonId)
        onContainsMouseChanged: {
            if (containsMouse && root.tipText !== "")
                tip.open()
            else
                tip.close()
        }
    }

    ToolTip {
        id: tip
        x: root.width + 5
        y: 5
        delay: 500
        timeout: 3000
        text: root.tipText
        background: Rectangle {
            color: "#ffffff"
            border.color: "#d3d3d3"
            radius: 3
        }
    }
}
