import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// Column mapping of consumables and drug data: each standard column gets a pick list of the
// source file's columns, four to a row.
Page {
    id: page

    // The source file's columns, shown by every pick list.
    property var model: []
    readonly property var columns: ["项目编码", "项目名称", "出库时间", "项目进价", "收费单价", "收费数量", "收费金额"]
    // Standard column name -> the text its pick list shows.
    readonly property var result: {
        const map = {}
        for (let i = 0; i < fields.count; ++i) {
            const item = fields.itemAt(i)
            if (item)
                map[page.columns[i]] = item.choice
        }
        return map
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
    }
}
