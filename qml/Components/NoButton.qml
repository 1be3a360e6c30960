import QtQuick

// Cancel button of the dialogs. The label is fixed; `content` is accepted
// because the dialog classes set it.
DialogButton {
    id: root

    label: "取 消"
    fillColor: root.hovered ? "#e9e9e9" : "#f5f5f5"
    borderColor: "#f5f5f5"
    textColor: "#000000"
}
