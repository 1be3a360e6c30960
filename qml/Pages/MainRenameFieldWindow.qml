import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "修改字段名": one column of a CSV file gets a new name.
FunctionPage {
    id: page

    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "dataFile": dataField.path,
                            "field": fieldBox.displayText,
                            "newName": newNameField.text,
                            "saveFile": saveSection.path
                        })

    function dataPicked(path) {
        fieldBox.model = backend.get_cols(path) || []
    }

    iconName: "Translate"
    pageTitle: "修改字段名"

    DataPickSection {
        id: dataField
        heading: "数据设定"
        label: "原始数据"
        fileType: "csv(*.csv)"
        onPicked: path => page.dataPicked(path)
    }

    SectionHeading {
        Layout.topMargin: 6
        content: "修改设定"
    }

    // The labels in one row, each control under its label.
    GridLayout {
        Layout.fillWidth: true
        columns: 2
        rowSpacing: 4
        columnSpacing: 10

        Title3 {
            Layout.preferredWidth: 200
            content: "原字段名"
        }

        Title3 {
            Layout.fillWidth: true
            content: "新字段名"
        }

        ComboboxNormal {
            id: fieldBox
            objectName: "fieldBox"
            Layout.preferredWidth: 200
            model: []
        }

        TextFieldFile {
            id: newNameField
            objectName: "newNameField"
            Layout.fillWidth: true
        }
    }

    SavePathSection {
        id: saveSection
        inputPath: dataField.path
    }

    SubmitFooter {
        onSubmitted: backend.rename_field(page.args)
    }
}
