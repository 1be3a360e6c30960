import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "提取数据": the rows of one item code, item name or patient of a data set.
FunctionPage {
    id: page

    // The path last picked: the file the value lists come from.
    property string fileName: ""
    // objectName of the ticked kind of data, "" while none was ticked.
    property string checkedBtn: ""
    // The field the box has current; " " once a kind is ticked, until a
    // field is chosen.
    property string field: ""
    // Every value of the chosen field, and those the search popup shows.
    property var items: []
    property var filterItems: []
    // The fields each kind of data offers.
    readonly property var myDict: ({
                                       "checkBox1": [" ", vocabulary.itemCode, vocabulary.itemName, vocabulary.patientName],
                                       "checkBox2": [" ", vocabulary.itemName]
                                   })
    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "dataFile": dataField.path,
                            "field": page.field,
                            "item": itemField.text
                        })

    // A new kind gives the box its list, whose first entry " " becomes
    // current; the same kind ticked again keeps the list, so its first entry
    // is made current anew: `field` follows the box, and the next choice of a
    // field is a change that fills the lists.
    function kindTicked(box) {
        page.checkedBtn = box
        fieldBox.selectFirst()
        fieldBox.displayText = ""
    }

    function fieldChosen(entry) {
        page.field = entry
        if (entry === " ")
            return
        // One call serves both lists.
        const list = backend.get_items({
                                           "filePath": page.fileName,
                                           "field": entry
                                       }) || []
        page.items = list
        page.filterItems = list
    }

    iconName: "Widget"
    pageTitle: "提取数据"

    DataPickSection {
        id: dataField
        onPicked: path => page.fileName = path
    }

    Item {
        Layout.preferredHeight: 2
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        Title3 {
            content: "计算单位"
        }

        Item {
            Layout.fillWidth: true
        }

        ButtonGroup {
            id: kindGroup
            exclusive: true
        }

        Row {
            spacing: 30

            CheckBoxNormal {
                objectName: "checkBox1"
                content: "住院/门诊数据"
                ButtonGroup.group: kindGroup
                onCheckedChanged: if (checked)
                                      page.kindTicked(objectName)
            }

            CheckBoxNormal {
                objectName: "checkBox2"
                content: "耗材数据"
                ButtonGroup.group: kindGroup
                onCheckedChanged: if (checked)
                                      page.kindTicked(objectName)
            }
        }
    }

    SectionHeading {
        Layout.topMargin: 6
        content: "提取设定"
    }

    RowLayout {
        spacing: 10

        Title3 {
            content: "依据字段"
        }

        ComboboxNormal {
            id: fieldBox
            objectName: "fieldBox"
            implicitWidth: 150
            model: page.myDict[page.checkedBtn] || []
            onCustomCurrentTextChanged: selectedText => page.fieldChosen(selectedText)
        }

        Title3 {
            Layout.leftMargin: 20
            content: "提取内容"
        }

        TextFieldFile {
            id: itemField
            objectName: "itemField"
            implicitWidth: 250
            onTextChanged: page.filterItems = backend.filter_rows({
                                                                     "allItems": page.items,
                                                                     "keyWord": text
                                                                 }) || []
            onPressed: searchPopup.open()
            Keys.onEscapePressed: searchPopup.close()

            SearchPopup {
                id: searchPopup
                objectName: "searchPopup"
                y: itemField.height
                width: itemField.width
                entries: page.filterItems
                onChosen: entry => itemField.text = entry
            }
        }
    }

    SubmitFooter {
        onSubmitted: backend.hpt_get(page.args)
    }

    // The values under the search field, one row each; a click puts the value
    // into the field. The field keeps the keyboard, so typing goes on filtering.
    component SearchPopup: Popup {
        id: popup

        property var entries: []

        signal chosen(string entry)

        padding: 2
        height: Math.max(40, Math.min(entries.length * 25 + topPadding + bottomPadding, 200))
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        background: Rectangle {
            color: "#ffffff"
            border.width: 1
            border.color: "#eae9e9"
            radius: 3
        }

        contentItem: ListView {
            id: list
            objectName: "searchList"
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: popup.entries

            ScrollBar.vertical: ScrollBar {
                policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            delegate: Rectangle {
                id: row
                required property int index
                required property string modelData

                width: ListView.view.width
                height: 25
                color: rowMouse.containsMouse ? "#bdbebd" : (index % 2 === 0 ? "#f5f5f5" : "#ffffff")

                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 6
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }

                MouseArea {
                    id: rowMouse
                    objectName: "searchRow"
                    property string entry: row.modelData
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: popup.chosen(row.modelData)
                }
            }
        }
    }
}
