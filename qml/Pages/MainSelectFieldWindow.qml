import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "截取字段": the chosen columns of a CSV file.
Page {
    id: page

    // The file's columns (the pick list, " " first); the popup lists them.
    property var columnList: []
    // The chosen names, in list order.
    property var chosenFields: []
    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "dataFile": dataField.text,
                            "selectFields": page.chosenFields,
                            "saveFile": saveSection.path
                        })

    function dataPicked(path) {
        dataField.text = path
        page.columnList = backend.get_cols(path) || []
    }

    background: null

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: 70
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            spacing: 10

            Image {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                sourceSize: Qt.size(20, 20)
                fillMode: Image.PreserveAspectFit
                source: "qrc:/qml/imgs/TableMoveRight24Filled_black.svg"
            }

            Text {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: "提取字段"
                font.pointSize: 12
                font.bold: true
            }
        }

        HorizontalLine {
            Layout.fillWidth: true
            borderColor: "#000000"
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            Title2 {
                content: "提取设定"
            }

            HorizontalLine {
                Layout.fillWidth: true
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Title3 {
                content: "原始数据"
            }

            TextFieldFile {
                id: dataField
                objectName: "dataField"
                Layout.fillWidth: true
            }

            SelectFileButton {
                objectName: "dataPicker"
                fileType: "csv(*.csv)"
                onSelectFile: filePath => page.dataPicked(filePath)
            }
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

                // The same popup as the duplicate-charge page's.
                MainHptDupWindow.MultiSelectPopup {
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
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        SubmitButton {
            objectName: "submitButton"
            Layout.alignment: Qt.AlignHCenter
            content: "提交"
            onCustomClicked: backend.csv_select_field(page.args)
        }
    }
}
