import QtQuick
import QtQuick.Controls.Basic
import Components

// Help sub-menu: each entry calls a help slot of the backend and switches no page.
Page {
    id: page

    // The selected entry; none at creation.
    property int selectedId: 0

    background: null
    implicitWidth: 160
    implicitHeight: 350

    function run(slot) {
        if (slot === "show_info")
            backend.show_info()
        else if (slot === "manual")
            backend.manual()
        else if (slot === "video")
            backend.video()
        else if (slot === "contact")
            backend.contact()
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 10

        Repeater {
            model: [
                ["关于软件", "CheckboxChecked24Filled", "show_info"],
                ["使用手册", "BaselineBook", "manual"],
                ["演示教程", "VideoFill", "video"],
                ["联系我们", "BxsMessageDetail", "contact"]
            ]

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
                               page.run(item.modelData[2])
                           }
            }
        }
    }
}
