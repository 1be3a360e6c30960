import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Components

// The about window: version and release date.
Window {
    id: window
    property string version: ""
    property string release: ""

    width: 400
    height: 260
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"

    Rectangle {
        anchors.fill: parent
        color: "#ffffff"
        border.color: "#eae9e9"
        radius: 5

        MouseArea {
            anchors.fill: parent
            onPressed: window.startSystemMove()
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 6

            Text {
                text: "关于软件"
                font.bold: true
                font.pointSize: 12
            }

            HorizontalLine {
                Layout.fillWidth: true
                borderColor: "#000000"
            }

            Item { Layout.preferredHeight: 15 }

            RowLayout {
                Layout.fillWidth: true
                Title2 { content: "版本" }
                Item { Layout.fillWidth: true }
                Title3 {
                    objectName: "versionText"
                    content: window.version
                }
            }

            HorizontalLine { Layout.fillWidth: true }

            RowLayout {
                Layout.fillWidth: true
                Title2 { content: "发布" }
                Item { Layout.fillWidth: true }
                Title3 {
                    objectName: "releaseText"
                    content: window.release
                }
            }

            Item { Layout.preferredHeight: 15 }

            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                YesButton {
                    objectName: "btnYes"
                    content: "确 定"
                }
                Item { Layout.fillWidth: true }
            }

            Item { Layout.fillHeight: true }
        }
    }
}
