import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "数据纵向合并": the vertical concatenation of CSV files.
FunctionPage {
    id: page

    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "dataFiles": filesArea.text,
                            "dataPath": saveSection.path
                        })

    iconName: "AppleShortcutsSolid"
    pageTitle: "数据纵向合并"

    SectionHeading {
        content: "数据设定"
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        Title3 {
            Layout.fillWidth: true
            content: "分散数据"
        }

        SelectFilesButton {
            objectName: "filesPicker"
            fileType: "csv(*.csv)"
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
        id: saveSection
    }

    SubmitFooter {
        onSubmitted: backend.csv_concat(page.args)
    }
}
