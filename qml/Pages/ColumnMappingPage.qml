import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// Column mapping of one kind of data (charges, consumables and drug
// stock-issue, standard prices): a pick list of the source columns for each
// standard column, four to a row.
Page {
    id: page

    // The source file's columns, offered by every pick list.
    property var model: []
    // The standard columns to map, from `vocabulary`.
    property var columns: []
    // Standard column name -> the text its pick list shows.
    readonly property var result: {
        const map = {}
        for (let i = 0; i < fields.count; ++i) {
            const field = fields.itemAt(i)
            if (field)
                map[page.columns[i]] = field.choice
        }
        return map
    }

    // No choice and nothing shown, until the user picks an entry again.
    function clearAllComboboxes() {
        for (let i = 0; i < fields.count; ++i) {
            const field = fields.itemAt(i)
            if (field)
                field.clear()
        }
    }

    background: null

    GridLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        columns: 4
        rowSpacing: 15
        columnSpacing: 10

        Repeater {
            id: fields
            model: page.columns

            delegate: RowLayout {
                id: field
                required property string modelData
                readonly property string choice: box.displayText

                function clear() {
                    box.currentIndex = -1
                    box.displayText = ""
                }

                // Equal shares of the row for the four pairs.
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: 6

                Title3 {
                    content: field.modelData
                }

                ComboboxNormal {
                    id: box
                    objectName: "map_" + field.modelData
                    Layout.fillWidth: true
                    model: page.model
                }
            }
        }

        // Empty cells up to a full row, so that every row is laid out in quarters.
        Repeater {
            model: (4 - page.columns.length % 4) % 4

            delegate: Item {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
            }
        }
    }
}
