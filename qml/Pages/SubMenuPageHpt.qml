import QtQuick

// Sub-menu of the medical charge checks; every entry asks for its page.
SubMenuPage {
    entries: [
        ["数据转换", "convert", "qrc:/qml/Pages/MainHptPreWindow.qml"],
        ["提高标准", "high", "qrc:/qml/Pages/MainHptHstdWindow.qml"],
        ["重复收费", "DocumentCopy24Filled", "qrc:/qml/Pages/MainHptDupWindow.qml"],
        ["批量重复收费", "FolderCopyRounded", "qrc:/qml/Pages/MainHptMultiDupWindow.qml"],
        ["超限收费", "BxsUpArrowSquare", "qrc:/qml/Pages/MainHptMoreWindow.qml"],
        ["批量超限收费", "DriveFolderUploadRounded", "qrc:/qml/Pages/MainHptMultiMoreWindow.qml"],
        ["耗材/药品分析", "Beaker24Filled", "qrc:/qml/Pages/MainHptMtlWindow.qml"],
        ["检查总结", "PieChartFill", "qrc:/qml/Pages/MainHptSumWindow.qml"],
        ["提取数据", "Widget", "qrc:/qml/Pages/MainHptGetWindow.qml"],
        ["数据格式要求", "TextBulletListSquare24Filled", "qrc:/qml/Pages/MainHptDemandWindow.qml"],
        ["匹配原始数据", "ShapeIntersect24Filled", "qrc:/qml/Pages/MainHptMergeOriginWindow.qml"]
    ]

    onEntryClicked: target => backend.request_switch(target)
}
