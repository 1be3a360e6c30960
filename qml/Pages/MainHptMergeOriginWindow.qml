import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "匹配原始数据": the findings of a result file beside the raw charge records.
Page {
    id: page

    // " " and the raw file's column names, from the last raw file picked.
    property var columns: []
    // The request that "提交" sends, always the current state of the page.
    // Each mapping is what its combo box shows: "" until an entry is clicked.
    property var args: ({
                            "originFile": originField.text,
                            "detailFile": detailField.text,
                            "renameDict": {
                                [vocabulary.patientCode]: patientBox.displayText,
                                [vocabulary.itemCode]: codeBox.displayText,
                                [vocabulary.chargeTime]: timeBox.displayText
                            },
                            "saveFile": saveSection.path
                        })

    function originPicked(path) {
        originField.text = path
        const list = backend.get_cols(path) || []
        page.columns = []
        page.columns = list
        for (const box of [patientBox, codeBox, timeBox]) {
            box.currentIndex = -1
            box.displayText = ""
        }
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
                source: "qrc:/qml/imgs/ShapeIntersect24Filled_black.svg"
            }

            Text {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: "匹配原始数据"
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
                content: "原始数据"
            }

            TextFieldFile {
                id: originField
                objectName: "originField"
                Layout.fillWidth: true
            }

            SelectFileButton {
                objectName: "originPicker"
                fileType: "csv(*.csv)"
                onSelectFile: filePath => page.originPicked(filePath)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Title3 {
                content: "明细数据"
            }

            TextFieldFile {
                id: detailField
                objectName: "detailField"
                Layout.fillWidth: true
            }

            SelectFileButton {
                objectName: "detailPicker"
                fileType: "csv(*.csv)"
                onSelectFile: filePath => detailField.text = filePath
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 4

            Title2 {
                content: "字段设定"
            }

            HorizontalLine {
                Layout.fillWidth: true
            }
        }

        RowLayout {
            spacing: 10

            Title3 {
                content: vocabulary.patientCode
            }

            ComboboxNormal {
                id: patientBox
                objectName: "patientBox"
                implicitWidth: 150
                model: page.columns
            }

            Title3 {
                content: vocabulary.itemCode
            }

            ComboboxNormal {
                id: codeBox
                objectName: "codeBox"
                implicitWidth: 150
                model: page.columns
            }

            Title3 {
                content: vocabulary.chargeTime
            }

            ComboboxNormal {
                id: timeBox
                objectName: "timeBox"
                implicitWidth: 150
                model: page.columns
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
            onCustomClicked: backend.hpt_merge_origin(page.args)
        }
    }
}
