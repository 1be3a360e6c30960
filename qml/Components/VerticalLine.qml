import QtQuick

// One-pixel vertical separator.
Item {
    implicitWidth: 1
    implicitHeight: 200

    Rectangle {
        anchors.fill: parent
        color: "#000000"
        border.width: 1
        border.color: "#eae9e9"
    }
}
