import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "qrc:/qml/Components"

// The yes/no question. Cancel sits to the left of OK.
Window {
    id: window
    property string message: ""

    width: 400
    height: 200
    x: (Screen.width - width) / 2
    y: (Screen.height - height) / 2
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"

    Rectangle {
        anchors.fill: parent
        color: "#ffffff"
        border.color: "#eae9e9"
        radius: 8

        MouseArea {
            anchors.fill: parent
            onPressed: window.startSystemMove()
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 0

            Text {
                text: "询问"
                font.bold: true
                font.pointSize: 12
            }

            Item { Layout.preferredHeight: 15 }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                Title3 {
                    objectName: "questionText"
                    Layout.fillWidth: true
                    Layout.topMargin: 15
                    content: window.message
                    fontSize: 11
                }
                Item { Layout.fillHeight: true }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 20
                Item { Layout.fillWidth: true }
                NoButton {
                    objectName: "btnNo"
                    content: "取 消"
                }
                YesButton {
                    objectName: "btnYes"
                    content: "确 定"
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
