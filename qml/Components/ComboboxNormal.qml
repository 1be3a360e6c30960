import QtQuick
import QtQuick.Controls.Basic

// Combo box over a list of strings. `displayText` follows the current entry
// until it is assigned (by a choice in the popup or by the page); from then on
// it keeps the assigned text, whatever happens to the index or the model.
ComboBox {
    id: control

    signal customCurrentTextChanged(string selectedText)

    // The index the last signal was sent for, so that each change is reported once.
    property int reportedIndex: -1
    property bool created: false

    implicitWidth: 80
    implicitHeight: 25
    font.pointSize: 10

    function entryAt(index) {
        if (index < 0 || index >= count)
            return ""
        return textAt(index)
    }

    function reportIndex() {
        if (currentIndex === reportedIndex)
            return
        reportedIndex = currentIndex
        customCurrentTextChanged(entryAt(currentIndex))
    }

    // Makes the first entry current (none when the list is empty) and reports
    // it if that is a change: afterwards a choice of any other entry is one.
    function selectFirst() {
        currentIndex = count > 0 ? 0 : -1
        reportIndex()
    }

    onActivated: index => displayText = textAt(index)
    onCurrentIndexChanged: reportIndex()
    // A new list makes its first entry current. The list given at creation is
    // left to the combo box itself, so that an index the page declares beside
    // it holds.
    onModelChanged: {
        if (!created)
            return
        selectFirst()
    }
    Component.onCompleted: created = true

    indicator: Item {
        x: control.width - width - 4
        y: (control.height - height) / 2
        width: 16
        height: 16

        Canvas {
            anchors.centerIn: parent
            width: 24
            height: 24
            scale: 16 / 24
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = "#000000"
                ctx.strokeStyle = "#000000"
                ctx.lineJoin = "round"
                ctx.lineWidth = 2.5
                ctx.beginPath()
                ctx.moveTo(7, 10)
                ctx.lineTo(17, 10)
                ctx.lineTo(12, 15.5)
                ctx.closePath()
                ctx.fill()
                ctx.stroke()
            }
        }
    }

    background: Rectangle {
        implicitWidth: 80
        implicitHeight: 25
        color: "#ffffff"
        border.width: 1
        border.color: "#a9a9a9"
        radius: 3
    }

    delegate: ItemDelegate {
        id: entry
        required property int index
        required property var modelData
        width: control.width
        text: entry.modelData
        font: control.font
        highlighted: control.highlightedIndex === entry.index
        hoverEnabled: true
        background: Rectangle {
            color: entry.hovered ? "#bdbebd" : (entry.index % 2 === 0 ? "#f5f5f5" : "#ffffff")
        }
    }

    popup: Popup {
        y: control.height + 2
        width: control.width
        padding: 2
        implicitHeight: Math.min(list.contentHeight + topPadding + bottomPadding, 200)

        contentItem: ListView {
            id: list
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            highlightMoveDuration: 0
            boundsBehavior: Flickable.StopAtBounds

            ScrollBar.vertical: ScrollBar {
                id: bar
                width: 8
                policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                contentItem: Rectangle {
                    implicitWidth: 8
                    radius: 5
                    color: bar.pressed ? "#606060" : "#808080"
                    opacity: bar.hovered ? 1 : 0.8
                }
                background: Rectangle {
                    radius: 6
                    color: "#f0f0f0"
                }
            }
        }

        background: Rectangle {
            color: "#ffffff"
            border.width: 1
            border.color: "#eae9e9"
            radius: 3
        }
    }
}
