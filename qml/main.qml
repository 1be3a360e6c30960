import QtQuick
import QtQuick.Window
import Main

// The one window that stays open: frameless and transparent, so only the
// main screen's rounded rectangle shows.
Window {
    id: mainWindow

    width: Screen.width * 0.65
    height: Screen.height * 0.6
    minimumWidth: Screen.width * 0.5
    minimumHeight: Screen.height * 0.5
    // Centred from the screen alone, so that maximising does not move it again.
    x: (Screen.width - Screen.width * 0.65) / 2
    y: (Screen.height - Screen.height * 0.6) / 2
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "#00000000"
    visible: true

    Screen01 {
        objectName: "mainScreen"
        anchors.fill: parent
        app: mainWindow
    }
}
