import QtQuick

// "批量超限收费": the over-limit check for every rule of a batch rule workbook.
BatchCheckPage {
    heading: "批量超限收费"
    iconSource: "qrc:/qml/imgs/DriveFolderUploadRounded_black.svg"
    onSubmitted: args => backend.hpt_multi_more(args)
}
