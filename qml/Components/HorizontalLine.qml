import QtQuick

// One-pixel separator; at that height only the border colour shows.
Item {
    id: root

    property color borderColor: "#eae9e9"

    implicitWidth: 200
    implicitHeight: 1

    Rectangle {
        anchors.fill: parent
        color: "#000000"
        border.width: 1
        border.color: root.borderColor
    }
}
