import QtQuick

// "批量超限收费": the over-limit check for every rule of a batch rule workbook.
BatchCheckPage {
    iconName: "DriveFolderUploadRounded"
    pageTitle: "批量超限收费"
    onSubmitted: args => backend.hpt_multi_more(args)
}
