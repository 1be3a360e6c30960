import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "数据格式要求": the data-requirement documents, copied into a folder.
Page {
    id: page

    // The folder last chosen with the picker; a typed path is not sent.
    property string dirName: ""
    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "folderPath": page.dirName
                        })

    background: null

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: 70
        spacing: 6

        PageHeading {
            iconName: "TextBulletListSquare24Filled"
            title: "数据格式要求"
        }

        SectionHeading {
            content: "选取文件夹"
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Title3 {
                content: "保存文件夹"
            }

            TextFieldFile {
                id: folderField
                objectName: "folderField"
                Layout.fillWidth: true
            }

            SelectDirButton {
                objectName: "folderPicker"
                onSelectFolder: folderPath => {
                                    folderField.text = folderPath
                                    page.dirName = folderPath
                                }
            }
        }

        Item {
            Layout.preferredHeight: 10
        }

        HorizontalLine {
            Layout.fillWidth: true
        }

        Title3 {
            content: "备注"
            fontBold: true
        }

        Title3 {
            content: "1、相关文件将会保存在 保存文件夹中 建议选择桌面"
            fontColor: "gray"
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        SubmitButton {
            objectName: "submitButton"
            Layout.alignment: Qt.AlignHCenter
            content: "提交"
            onCustomClicked: backend.hpt_demand(page.args)
        }
    }
}
