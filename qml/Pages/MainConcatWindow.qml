import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "数据纵向合并": the vertical concatenation of CSV files.
FunctionPage {
    id: page

    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "dataFiles": filesArea.paths,
                            "dataPath": saveSection.path
                        })

    iconName: "AppleShortcutsSolid"
    pageTitle: "数据纵向合并"

    FilesPickSection {
        id: filesArea
        heading: "数据设定"
        label: "分散数据"
    }

    SavePathSection {
        id: saveSection
        inputPath: filesArea.paths.split("\n")[0]
    }

    SubmitFooter {
        onSubmitted: backend.csv_concat(page.args)
    }
}
