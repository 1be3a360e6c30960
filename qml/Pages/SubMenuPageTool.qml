import QtQuick
import QtQuick.Controls.Basic
import Components

// Sub-menu of the table tools; every entry asks for its page.
Page {
    id: page

    // The selected entry; none at creation.
    property int selectedId: 0

    background: null
    implicitWidth: 160
    implicitHeight: 350

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 10

        Repeater {
            model: [
                ["数据纵向合并", "AppleShortcutsSolid", "qrc:/qml/Pages/MainConcatWindow.qml"],
                ["截取数据", "TableMoveAbove", "qrc:/qml/Pages/MainSelectDataWindow.qml"],
                ["截取字段", "TableMoveRight24Filled", "qrc:/qml/Pages/MainSelectFieldWindow.qml"],
                ["Access转CSV", "FileCsvSolid", "qrc:/qml/Pages/MainAccess2CSVWindow.qml"],
                ["修改字段名", "Translate", "qrc:/qml/Pages/MainRenameFieldWindow.qml"]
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
                               backend.request_switch(item.modelData[2])
                           }
            }
        }
    }
}
