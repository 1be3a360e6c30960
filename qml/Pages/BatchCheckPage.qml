import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// A batch check page: one check run for every rule of a batch rule workbook
// on one data file. The page names its check and sends the request.
Page {
    id: page

    // The page's title and the icon before it.
    property string heading
    property url iconSource

    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "dataFile": dataField.text,
                            "stdFile": stdField.text
                        })

    // "提交" was pressed; `args` is the request to send.
    signal submitted(var args)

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
                source: page.iconSource
            }

            Text {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: page.heading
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
            Layout.topMargin: 0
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
                onSelectFile: filePath => dataField.text = filePath
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Title3 {
                content: "清单数据"
            }

            TextFieldFile {
                id: stdField
                objectName: "stdField"
                Layout.fillWidth: true
            }

            SelectFileButton {
                objectName: "stdPicker"
                fileType: "xlsx(*.xlsx)"
                onSelectFile: filePath => stdField.text = filePath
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
            onCustomClicked: page.submitted(page.args)
        }
    }
}
