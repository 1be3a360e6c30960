import QtQuick
import QtQuick.Controls.Basic

// Check box whose whole area flips `checked`. The box's own click handling
// never runs, so observers watch `checked` (or a button group), not clicks.
CheckBox {
    id: control

    property string content: ""

    text: content
    hoverEnabled: false
    spacing: 5
    padding: 0
    implicitHeight: Math.max(24, label.implicitHeight)

    indicator: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: control.checked ? "#0066ff" : "#000000"

        Behavior on border.color {
            ColorAnimation {
                duration: 200
            }
        }

        Canvas {
            anchors.fill: parent
            opacity: control.checked ? 1 : 0
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = "#0066ff"
                ctx.lineWidth = 2
                ctx.lineCap = "round"
                ctx.lineJoin = "round"
                ctx.beginPath()
                ctx.moveTo(4, 8.5)
                ctx.lineTo(7, 11.5)
                ctx.lineTo(12, 5)
                ctx.stroke()
            }

            Behavior on opacity {
                NumberAnimation {
                    duration: 200
                }
            }
        }
    }

    contentItem: Text {
        id: label
        text: control.content
        font.pixelSize: 13
        color: control.checked ? "#0066ff" : "#000000"
        verticalAlignment: Text.AlignVCenter
        leftPadding: control.indicator.width + control.spacing
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onClicked: control.checked = !control.checked
    }
}
