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
                            "accdbFiles": filesArea.text
                        })

    iconName: "FileCsvSolid"
    pageTitle: "Access转CSV"

    SectionHeading {
        content: "原始数据"
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        Title3 {
            Layout.fillWidth: true
            content: "Accdb数据库"
        }

        SelectFilesButton {
            objectName: "filesPicker"
            fileType: "accdb(*.accdb)"
            onSelectFiles: filePaths => filesArea.text = filePaths
        }
    }

    ScrollView {
        Layout.fillWidth: true
        Layout.preferredHeight: 100
        clip: true

        TextAreaNormal {
            id: filesArea
            objectName: "filesArea"
        }
    }

    SavePathSection {
        pickFolder: true
        onPicked: path => page.saveFolder = path
    }

    SubmitFooter {
        onSubmitted: backend.access2csv(page.args)
    }
}
