import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "Access转CSV": every table of Access database files as CSV files.
FunctionPage {
    id: page

    // The folder last picked; a typed path is not sent.
    property string saveFolder: ""
    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "savePath": page.saveFolder,
                            "accdbFiles": filesArea.paths
                        })

    iconName: "FileCsvSolid"
    pageTitle: "Access转CSV"

    FilesPickSection {
        id: filesArea
        heading: "原始数据"
        label: "Accdb数据库"
        fileType: "accdb(*.accdb)"
    }

    SavePathSection {
        pickFolder: true
        onPicked: path => page.saveFolder = path
    }

    SubmitFooter {
        onSubmitted: backend.access2csv(page.args)
    }
}
