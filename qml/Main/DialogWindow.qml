import QtQuick
import QtQuick.Layouts

// The frame of the small dialog windows: a frameless, centred window with a
// white rounded panel that moves the window when dragged, the bold heading,
// and the dialog's own items laid out in a column under it.
Window {
    id: dialog

    property string heading: ""
    property real radius: 5
    property real spacing: 6
    // The heading's height and the panel's margin, for dialogs that size themselves.
    readonly property real headingHeight: headingText.implicitHeight
    readonly property real margins: column.anchors.margins

    default property alias content: column.data

    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"

    Rectangle {
        anchors.fill: parent
        color: "#ffffff"
        border.color: "#eae9e9"
        radius: dialog.radius

        // Dragging any free spot of the panel moves the frameless window.
        MouseArea {
            anchors.fill: parent
            onPressed: dialog.startSystemMove()
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 20
            spacing: dialog.spacing

            Text {
                id: headingText
                text: dialog.heading
                font.bold: true
                font.pointSize: 12
            }
        }
    }
}
