import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// A batch check page: one check run for every rule of a batch rule workbook
// on one data file. The page names its check and sends the request.
FunctionPage {
    id: page

    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "dataFile": dataField.path,
                            "stdFile": stdField.path
                        })

    // "提交" was pressed; `args` is the request to send.
    signal submitted(var args)

    DataPickSection {
        id: dataField
        heading: "数据设定"
        label: "检查数据"
    }

    PathPickRow {
        id: stdField
        label: "清单数据"
        fileType: "xlsx(*.xlsx)"
        fieldName: "stdField"
        pickerName: "stdPicker"
    }

    SubmitFooter {
        onSubmitted: page.submitted(page.args)
    }
}
