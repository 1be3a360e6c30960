import QtQuick

// Confirm button of the dialogs. The label is fixed; `content` is accepted
// because the dialog classes set it.
DialogButton {
    id: root

    label: "确 定"
    fillColor: "#000000"
    borderColor: "#4d4d4d"
    textColor: "#ffffff"

    Rectangle {
        anchors.fill: parent
        color: "#ffffff"
        opacity: 0.3
        visible: root.hovered
    }
}
