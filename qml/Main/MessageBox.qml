import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Components

// The blocking message and, with its button hidden, the busy notice.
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
        radius: 5

        // Dragging any free spot of the panel moves the frameless window.
        MouseArea {
            anchors.fill: parent
            onPressed: window.startSystemMove()
        }

        // No spacing of its own, so that a hidden button row takes no height.
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 0

            Text {
                text: "信息提示"
                font.bold: true
                font.pointSize: 12
            }

            Flickable {
                id: messageArea
                objectName: "messageArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 20
                Layout.bottomMargin: 10
                contentWidth: width
                contentHeight: 100
                clip: true

                TextArea {
                    objectName: "messageText"
                    width: messageArea.width
                    height: 100
                    clip: true
                    padding: 0
                    leftPadding: 0
                    rightPadding: 0
                    readOnly: true
                    background: null
                    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                    font.pointSize: 11
                    text: window.message
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                YesButton {
                    objectName: "btnYes"
                    content: "确 定"
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
