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

    // A list of check boxes over `entries` with "确定" and "取消". Opening it
    // afresh unticks every row; "确定" hands over the ticked entries in list
    // order, whatever the order of the clicks.
    component MultiSelectPopup: Popup {
        id: popup

        property var entries: []
        // The entries the rows show, rebuilt on every opening.
        property var rows: []
        // Positions of the ticked rows, in click order.
        property var chosenPositions: []

        signal accepted(var chosen)
        signal openedFresh

        function openFresh() {
            chosenPositions = []
            rows = entries.slice()
            openedFresh()
            open()
        }

        function toggle(position) {
            const at = chosenPositions.indexOf(position)
            const next = chosenPositions.slice()
            if (at >= 0)
                next.splice(at, 1)
            else
                next.push(position)
            chosenPositions = next
        }

        function accept() {
            const positions = chosenPositions.slice().sort((a, b) => a - b)
            const chosen = positions.map(p => rows[p])
            close()
            accepted(chosen)
        }

        padding: 2
        // The list (25 pixels a row, at most 200) and the button row under it.
        contentHeight: Math.min(rows.length * 25, 200) + 4 + 25
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        background: Rectangle {
            color: "#ffffff"
            border.width: 1
            border.color: "#eae9e9"
            radius: 3
        }

        contentItem: Column {
            spacing: 4

            ListView {
                id: list
                objectName: "popupList"
                width: popup.availableWidth
                height: Math.min(popup.rows.length * 25, 200)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: popup.rows

                ScrollBar.vertical: ScrollBar {
                    policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }

                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string modelData
                    readonly property bool ticked: popup.chosenPositions.indexOf(index) >= 0

                    width: ListView.view.width
                    height: 25
                    color: rowMouse.containsMouse ? "#bdbebd" : (index % 2 === 0 ? "#f5f5f5" : "#ffffff")

                    CheckBoxNormal {
                        anchors.left: parent.left
                        anchors.leftMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        content: row.modelData
                        checked: row.ticked
                    }

                    // Above the box, so that a click anywhere on the row counts once.
                    MouseArea {
                        id: rowMouse
                        objectName: "popupRow"
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: popup.toggle(row.index)
                    }
                }
            }

            Item {
                width: popup.availableWidth
                height: 25

                Row {
                    anchors.right: parent.right
                    spacing: 6

                    ButtonNormal {
                        objectName: "popupOk"
                        width: 80
                        content: "确定"
                        onCustomClicked: popup.accept()
                    }

                    ButtonNormal {
                        objectName: "popupCancel"
                        width: 80
                        content: "取消"
                        onCustomClicked: popup.close()
                    }
                }
            }
        }
    }
}
