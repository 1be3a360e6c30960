import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "数据转换": the conversion of a raw export into a prepared data set. The
// user picks the source file, chooses the kind of data by its tab and maps
// each standard column to a source column; the backend checks and converts.
FunctionPage {
    id: page

    // Index of the tab on show, which tells the backend the data type.
    property int stackbtn: 0
    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "filePath": sourceField.path,
                            "stackbtn": page.stackbtn,
                            "dict0": chargePage.result,
                            "dict1": consumablesPage.result,
                            "dict2": standardPage.result
                        })

    function clearAllStackComboboxes() {
        chargePage.clearAllComboboxes()
        consumablesPage.clearAllComboboxes()
        standardPage.clearAllComboboxes()
    }

    // A picked file replaces the lists of all three tabs and clears every
    // mapping made so far; no list at all when the header could not be read.
    function sourcePicked(path) {
        const columns = backend.get_cols(path) || []
        clearAllStackComboboxes()
        chargePage.model = columns
        consumablesPage.model = columns
        standardPage.model = columns
    }

    iconName: "convert"
    pageTitle: "数据转换"

    SectionHeading {
        content: "选取原始数据"
    }

    PathPickRow {
        id: sourceField
        label: "原始数据"
        fileType: "(*.xlsx *.csv)"
        fieldName: "sourceField"
        pickerName: "sourcePicker"
        onPicked: path => page.sourcePicked(path)
    }

    SectionHeading {
        Layout.topMargin: 6
        content: "字段对应处理"
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 30
        color: "transparent"
        border.width: 1
        border.color: "#a9a9a9"
        radius: 3

        TabBar {
            id: tabs
            objectName: "dataTypeTabs"
            anchors.fill: parent
            anchors.margins: 2
            background: null

            TabButtonNormal {
                objectName: "tabCharge"
                content: "住院/门诊数据"
                onClicked: page.stackbtn = 0
            }

            TabButtonNormal {
                objectName: "tabConsumables"
                content: "耗材/药品数据"
                onClicked: page.stackbtn = 1
            }

            TabButtonNormal {
                objectName: "tabStandard"
                content: "收费标准数据"
                onClicked: page.stackbtn = 2
            }
        }
    }

    StackLayout {
        objectName: "mappingStack"
        Layout.fillWidth: true
        Layout.topMargin: 10
        Layout.preferredHeight: implicitHeight
        currentIndex: page.stackbtn

        ColumnMappingPage {
            id: chargePage
            objectName: "stackPage1"
            columns: vocabulary.chargeColumns
        }

        ColumnMappingPage {
            id: consumablesPage
            objectName: "stackPage2"
            columns: vocabulary.consumablesColumns
        }

        ColumnMappingPage {
            id: standardPage
            objectName: "stackPage3"
            columns: vocabulary.standardColumns
        }
    }

    SubmitFooter {
        onSubmitted: backend.hpt_pre(page.args)
    }
}
