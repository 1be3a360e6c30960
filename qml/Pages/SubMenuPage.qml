import QtQuick
import QtQuick.Controls.Basic
import Components

// A sub-menu: a column of entries, each [label, icon name, target]; a click
// reports the entry's target. An entry whose target is a page is selected
// once the main screen shows that page, so that a click refused while an
// operation runs leaves the highlight on the page shown; with
// `selectsOnClick` (entries that show no page) the click selects it. Items
// declared inside the page stand under the entries.
Page {
    id: page

    property var entries: []
    // The selected entry; none at creation.
    property int selectedId: 0
    property bool selectsOnClick: false

    default property alias extras: column.data

    signal entryClicked(string target)

    background: null
    implicitWidth: 160
    implicitHeight: 350

    // The main screen has shown the page at pageUrl.
    function pageShown(pageUrl) {
        if (!page.selectsOnClick)
            page.selectedId = page.entries.findIndex(entry => entry[2] === pageUrl) + 1
    }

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
                               if (page.selectsOnClick)
                                   page.selectedId = buttonID
                               page.entryClicked(item.modelData[2])
                           }
            }
        }
    }
}
