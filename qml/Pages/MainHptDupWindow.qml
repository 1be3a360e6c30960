import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "重复收费": secondary items charged in the same time bucket as a main item.
FunctionPage {
    id: page

    // The data set's item codes (the pick list, " " first); the popup lists them.
    property var itemList: []
    // The main code as the combo box last reported it.
    property string mainCode: ""
    // The confirmed secondary codes, in list order.
    property var otherCodes: []
    // Time unit index of the ticked box, -1 while none is ticked (a click on
    // the ticked box unticks it, and then no unit is chosen).
    property int check: -1

    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "dataFile": dataField.path,
                            "mainCode": page.mainCode,
                            "otherCode": page.otherCodes,
                            "check": page.check
                        })

    function dataPicked(path) {
        const list = backend.get_rows(path) || []
        page.itemList = list
        // Through an empty list, so that an equal list of another data set
        // also brings the main code back to its first entry.
        mainBox.model = []
        mainBox.model = list
    }

    iconName: "DocumentCopy24Filled"
    pageTitle: "重复收费"

    DataPickSection {
        id: dataField
        onPicked: path => page.dataPicked(path)
    }

    SectionHeading {
        Layout.topMargin: 6
        content: "计算设定"
    }

    // The unit choice sits under the code fields, right-aligned with them.
    GridLayout {
        columns: 4
        rowSpacing: 6
        columnSpacing: 10

        Title3 {
            content: "主项编码"
        }

        ComboboxNormal {
            id: mainBox
            objectName: "mainCodeBox"
            implicitWidth: 150
            model: []
            onCustomCurrentTextChanged: selectedText => page.mainCode = selectedText
        }

        Title3 {
            Layout.leftMargin: 20
            content: "次项编码"
        }

        TextFieldFile {
            id: otherField
            objectName: "otherCodeField"
            implicitWidth: 250
            readOnly: true

            // The whole field opens the popup; no text cursor is placed.
            MouseArea {
                anchors.fill: parent
                onPressed: otherPopup.openFresh()
            }

            MultiSelectPopup {
                id: otherPopup
                objectName: "otherCodePopup"
                y: otherField.height
                width: otherField.width
                entries: page.itemList
                onAccepted: chosen => {
                                page.otherCodes = page.otherCodes.concat(chosen)
                                otherField.text = chosen.join(" ")
                            }
                onOpenedFresh: {
                    otherField.text = ""
                    page.otherCodes = []
                }
            }
        }

        Title3 {
            content: "计算单位"
        }

        ButtonGroup {
            id: unitGroup
            exclusive: true
        }

        Row {
            Layout.columnSpan: 3
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            spacing: 30

            Repeater {
                model: ["按天计算", "按时计算", "按分计算", "按秒计算"]

                delegate: CheckBoxNormal {
                    required property int index
                    required property string modelData
                    objectName: "unit" + index
                    content: modelData
                    ButtonGroup.group: unitGroup
                    onCheckedChanged: {
                        if (checked)
                            page.check = index
                        else if (page.check === index)
                            page.check = -1
                    }
                }
            }
        }
    }

    SubmitFooter {
        onSubmitted: backend.hpt_dup(page.args)
    }
}
