import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "截取数据": the rows of a CSV file whose value in one column equals or
// contains a text.
FunctionPage {
    id: page

    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "dataFile": dataField.path,
                            "selectField": fieldBox.displayText,
                            "operator": operatorBox.displayText,
                            "value": valueField.text,
                            "saveFile": saveSection.path
                        })

    function dataPicked(path) {
        fieldBox.model = backend.get_cols(path) || []
    }

    iconName: "TableMoveAbove"
    pageTitle: "提取数据"

    DataPickSection {
        id: dataField
        heading: "数据设定"
        label: "原始数据"
        fileType: "csv(*.csv)"
        onPicked: path => page.dataPicked(path)
    }

    SectionHeading {
        Layout.topMargin: 6
        content: "提取设定"
    }

    // The labels in one row, each control under its label.
    GridLayout {
        Layout.fillWidth: true
        columns: 3
        rowSpacing: 4
        columnSpacing: 10

        Title3 {
            Layout.preferredWidth: 200
            content: "字段"
        }

        Title3 {
            Layout.preferredWidth: 100
            content: "运算符"
        }

        Title3 {
            Layout.fillWidth: true
            content: "值"
        }

        ComboboxNormal {
            id: fieldBox
            objectName: "fieldBox"
            Layout.preferredWidth: 200
            model: []
        }

        ComboboxNormal {
            id: operatorBox
            objectName: "operatorBox"
            Layout.preferredWidth: 100
            model: [" ", "等于", "包含"]
        }

        TextFieldFile {
            id: valueField
            objectName: "valueField"
            Layout.fillWidth: true
        }
    }

    SavePathSection {
        id: saveSection
        inputPath: dataField.path
    }

    SubmitFooter {
        onSubmitted: backend.csv_select_data(page.args)
    }
}
