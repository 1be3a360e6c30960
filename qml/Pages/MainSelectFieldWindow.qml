import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "截取字段": the chosen columns of a CSV file.
FunctionPage {
    id: page

    // The file's columns (the pick list, " " first); the popup lists them.
    property var columnList: []
    // The chosen names, in list order.
    property var chosenFields: []
    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "dataFile": dataField.path,
                            "selectFields": page.chosenFields,
                            "saveFile": saveSection.path
                        })

    function dataPicked(path) {
        page.columnList = backend.get_cols(path) || []
    }

    iconName: "TableMoveRight24Filled"
    pageTitle: "提取字段"

    DataPickSection {
        id: dataField
        heading: "提取设定"
        label: "原始数据"
        fileType: "csv(*.csv)"
        onPicked: path => page.dataPicked(path)
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 10
        spacing: 10

        Title3 {
            content: "保留字段"
        }

        TextFieldFile {
            id: fieldsField
            objectName: "fieldsField"
            implicitWidth: 250
            readOnly: true

            // The whole field opens the popup; no text cursor is placed.
            MouseArea {
                anchors.fill: parent
                onPressed: fieldsPopup.openFresh()
            }

            MultiSelectPopup {
                id: fieldsPopup
                objectName: "fieldsPopup"
                y: fieldsField.height
                width: fieldsField.width
                entries: page.columnList
                onAccepted: chosen => {
                                page.chosenFields = chosen
                                fieldsField.text = chosen.join(" | ")
                            }
                onOpenedFresh: {
                    fieldsField.text = ""
                    page.chosenFields = []
                }
            }
        }

        Item {
            Layout.fillWidth: true
        }
    }

    SavePathSection {
        id: saveSection
        inputPath: dataField.path
    }

    SubmitFooter {
        onSubmitted: backend.csv_select_field(page.args)
    }
}
