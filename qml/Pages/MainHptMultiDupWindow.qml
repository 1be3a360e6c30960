import QtQuick

// "批量重复收费": the duplicate-charge check for every rule of a batch rule workbook.
BatchCheckPage {
    heading: "批量重复收费"
    iconSource: "qrc:/qml/imgs/FolderCopyRounded_black.svg"
    onSubmitted: args => backend.hpt_multi_dup(args)
}
