import QtQuick
import QtQuick.Controls.Basic
import Components

// A sub-menu: a column of entries, each [label, icon name, target]; a click
// selects the entry and reports its target. Items declared inside the page
// stand under the entries.
Page {
    id: page

    property var entries: []
    // The selected entry; none at creation.
    property int selectedId: 0

    default property alias extras: column.data

    signal entryClicked(string target)

    background: null
    implicitWidth: 160
    implicitHeight: 350

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 10

        Repeater {
            model: page.entries

            delegate: SubMenuButton {
                id: item
                required property int index
                required property var modelData
                buttonId: item.index + 1
                iconFolder: "qrc:/qml/imgs/"
                iconName: item.modelData[1]
                btnContent: item.modelData[0]
                checked: page.selectedId === item.buttonId
                onClicked: buttonID => {
                               page.selectedId = buttonID
                               page.entryClicked(item.modelData[2])
                           }
            }
        }
    }
}
