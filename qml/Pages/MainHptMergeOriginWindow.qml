import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "匹配原始数据": the findings of a result file beside the raw charge records.
FunctionPage {
    id: page

    // " " and the raw file's column names, from the last raw file picked.
    property var columns: []
    // The request that "提交" sends, always the current state of the page.
    // Each mapping is what its combo box shows: "" until an entry is clicked.
    property var args: ({
                            "originFile": originField.path,
                            "detailFile": detailField.path,
                            "renameDict": {
                                [vocabulary.patientCode]: patientBox.displayText,
                                [vocabulary.itemCode]: codeBox.displayText,
                                [vocabulary.chargeTime]: timeBox.displayText
                            },
                            "saveFile": saveSection.path
                        })

    function originPicked(path) {
        const list = backend.get_cols(path) || []
        page.columns = []
        page.columns = list
        for (const box of [patientBox, codeBox, timeBox]) {
            box.currentIndex = -1
            box.displayText = ""
        }
    }

    iconName: "ShapeIntersect24Filled"
    pageTitle: "匹配原始数据"

    SectionHeading {
        content: "数据设定"
    }

    PathPickRow {
        id: originField
        label: "原始数据"
        fieldName: "originField"
        pickerName: "originPicker"
        onPicked: path => page.originPicked(path)
    }

    PathPickRow {
        id: detailField
        label: "明细数据"
        fieldName: "detailField"
        pickerName: "detailPicker"
    }

    SectionHeading {
        Layout.topMargin: 6
        content: "字段设定"
    }

    RowLayout {
        spacing: 10

        Title3 {
            content: vocabulary.patientCode
        }

        ComboboxNormal {
            id: patientBox
            objectName: "patientBox"
            implicitWidth: 150
            model: page.columns
        }

        Title3 {
            content: vocabulary.itemCode
        }

        ComboboxNormal {
            id: codeBox
            objectName: "codeBox"
            implicitWidth: 150
            model: page.columns
        }

        Title3 {
            content: vocabulary.chargeTime
        }

        ComboboxNormal {
            id: timeBox
            objectName: "timeBox"
            implicitWidth: 150
            model: page.columns
        }
    }

    SavePathSection {
        id: saveSection
        inputPath: originField.path
    }

    SubmitFooter {
        onSubmitted: backend.hpt_merge_origin(page.args)
    }
}
