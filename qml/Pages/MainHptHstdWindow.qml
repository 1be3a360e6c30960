import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "提高标准": unit prices above the standard price, for one item code or for
// every item when no code is chosen.
FunctionPage {
    id: page

    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "dataFile": dataField.path,
                            "stdFile": stdField.path,
                            "code": codeBox.displayText
                        })

    iconName: "high"
    pageTitle: "提高标准"

    SectionHeading {
        content: "数据设定"
    }

    PathPickRow {
        id: dataField
        label: "检查数据"
        fileType: "parquet(*.parquet)"
        onPicked: path => codeBox.model = backend.get_rows(path) || []
    }

    PathPickRow {
        id: stdField
        label: "收费标准"
        fileType: "parquet(*.parquet)"
        fieldName: "stdField"
        pickerName: "stdPicker"
    }

    SectionHeading {
        Layout.topMargin: 6
        content: "编码设定"
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        Title3 {
            content: "项目编码"
        }

        ComboboxNormal {
            id: codeBox
            objectName: "codeBox"
            implicitWidth: 150
            model: []
        }

        // 80 pixels from the combo box, the row's spacing included.
        Title3 {
            Layout.leftMargin: 80 - parent.spacing
            content: "注：若不选择编码，则对所有项目筛查"
            fontColor: "gray"
            fontBold: true
        }

        Item {
            Layout.fillWidth: true
        }
    }

    SubmitFooter {
        onSubmitted: backend.hpt_hstd(page.args)
    }
}
