import QtQuick
import Components

// The button row of the windows that the user closes with their OK button
// (the message, about and contact windows): "确 定" alone, centred.
DialogButtonRow {
    YesButton {
        objectName: "btnYes"
        content: "确 定"
    }
}
