import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "提高标准": unit prices above the standard price, for one item code or for
// every item when no code is chosen.
Page {
    id: page

    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "dataFile": dataField.text,
                            "stdFile": stdField.text,
                            "code": codeBox.displayText
                        })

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
                source: "qrc:/qml/imgs/high_black.svg"
            }

            Text {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: "提高标准"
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
                content: "数据设定"
            }

            HorizontalLine {
                Layout.fillWidth: true
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Title3 {
                content: "检查数据"
            }

            TextFieldFile {
                id: dataField
                objectName: "dataField"
                Layout.fillWidth: true
            }

            SelectFileButton {
                objectName: "dataPicker"
                fileType: "parquet(*.parquet)"
                onSelectFile: filePath => {
                                  dataField.text = filePath
                                  codeBox.model = backend.get_rows(filePath) || []
                              }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Title3 {
                content: "收费标准"
            }

            TextFieldFile {
                id: stdField
                objectName: "stdField"
                Layout.fillWidth: true
            }

            SelectFileButton {
                objectName: "stdPicker"
                fileType: "parquet(*.parquet)"
                onSelectFile: filePath => stdField.text = filePath
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 4

            Title2 {
                content: "编码设定"
            }

            HorizontalLine {
                Layout.fillWidth: true
            }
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

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        SubmitButton {
            objectName: "submitButton"
            Layout.alignment: Qt.AlignHCenter
            content: "提交"
            onCustomClicked: backend.hpt_hstd(page.args)
        }
    }
}
