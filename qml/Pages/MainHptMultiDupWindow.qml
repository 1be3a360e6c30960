import QtQuick

// "批量重复收费": the duplicate-charge check for every rule of a batch rule workbook.
BatchCheckPage {
    iconName: "FolderCopyRounded"
    pageTitle: "批量重复收费"
    onSubmitted: args => backend.hpt_multi_dup(args)
}
