import QtQuick
import QtQuick.Controls.Basic

// A list of check boxes over `entries` with "确定" and "取消". Opening it
// afresh unticks every row; "确定" hands over the ticked entries in list
// order, whatever the order of the clicks.
Popup {
    id: popup

    property var entries: []
    // The entries the rows show, rebuilt on every opening.
    property var rows: []
    // Positions of the ticked rows, in click order.
    property var chosenPositions: []

    signal accepted(var chosen)
    signal openedFresh

    function openFresh() {
        chosenPositions = []
        rows = entries.slice()
        openedFresh()
        open()
    }

    function toggle(position) {
        const at = chosenPositions.indexOf(position)
        const next = chosenPositions.slice()
        if (at >= 0)
            next.splice(at, 1)
        else
            next.push(position)
        chosenPositions = next
    }

    function accept() {
        const positions = chosenPositions.slice().sort((a, b) => a - b)
        const chosen = positions.map(p => rows[p])
        close()
        accepted(chosen)
    }

    padding: 2
    // The list (25 pixels a row, at most 200) and the button row under it.
    contentHeight: Math.min(rows.length * 25, 200) + 4 + 25
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: "#ffffff"
        border.width: 1
        border.color: "#eae9e9"
        radius: 3
    }

    contentItem: Column {
        spacing: 4

        ListView {
            id: list
            objectName: "popupList"
            width: popup.availableWidth
            height: Math.min(popup.rows.length * 25, 200)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: popup.rows

            ScrollBar.vertical: ScrollBar {
                policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            delegate: Rectangle {
                id: row
                required property int index
                required property string modelData
                readonly property bool ticked: popup.chosenPositions.indexOf(index) >= 0

                width: ListView.view.width
                height: 25
                color: rowMouse.containsMouse ? "#bdbebd" : (index % 2 === 0 ? "#f5f5f5" : "#ffffff")

                CheckBoxNormal {
                    anchors.left: parent.left
                    anchors.leftMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    content: row.modelData
                    checked: row.ticked
                }

                // Above the box, so that a click anywhere on the row counts once.
                MouseArea {
                    id: rowMouse
                    objectName: "popupRow"
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: popup.toggle(row.index)
                }
            }
        }

        Item {
            width: popup.availableWidth
            height: 25

            Row {
                anchors.right: parent.right
                spacing: 6

                ButtonNormal {
                    objectName: "popupOk"
                    width: 80
                    content: "确定"
                    onCustomClicked: popup.accept()
                }

                ButtonNormal {
                    objectName: "popupCancel"
                    width: 80
                    content: "取消"
                    onCustomClicked: popup.close()
                }
            }
        }
    }
}
