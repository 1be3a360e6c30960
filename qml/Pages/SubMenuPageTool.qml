import QtQuick

// Sub-menu of the table tools; every entry asks for its page.
SubMenuPage {
    entries: [
        ["数据纵向合并", "AppleShortcutsSolid", "qrc:/qml/Pages/MainConcatWindow.qml"],
        ["截取数据", "TableMoveAbove", "qrc:/qml/Pages/MainSelectDataWindow.qml"],
        ["截取字段", "TableMoveRight24Filled", "qrc:/qml/Pages/MainSelectFieldWindow.qml"],
        ["Access转CSV", "FileCsvSolid", "qrc:/qml/Pages/MainAccess2CSVWindow.qml"],
        ["修改字段名", "Translate", "qrc:/qml/Pages/MainRenameFieldWindow.qml"]
    ]

    onEntryClicked: target => backend.request_switch(target)
}
