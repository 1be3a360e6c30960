import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Components

// The progress window: step text, percentage text and bar, and a Cancel
// button that only raises the caller's stop flag.
DialogWindow {
    id: window
    property string message: ""
    property real percent: 0
    property string percentString: "0%"

    width: 400
    height: 200
    heading: "进度"
    radius: 8
    spacing: 0

    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 15
            Title3 {
                objectName: "progressMessage"
                content: window.message
                fontSize: 11
            }
            Item { Layout.fillWidth: true }
            Title3 {
                objectName: "progressPercent"
                content: window.percentString
                fontSize: 11
            }
        }

        // ProgressBar bounds the value to its range, so 1.5 shows full.
        ProgressBar {
            id: bar
            objectName: "progressBar"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: window.percent
            background: Rectangle {
                implicitHeight: 8
                color: "#d3d3d3"
                radius: 8
            }
            contentItem: Item {
                implicitHeight: 8
                Rectangle {
                    objectName: "progressFill"
                    width: bar.visualPosition * parent.width
                    height: 8
                    radius: 5
                    color: "#000000"
                }
            }
        }

        Item { Layout.fillHeight: true }
    }

    DialogButtonRow {
        NoButton {
            objectName: "btnNo"
            content: "取 消"
        }
    }
}
