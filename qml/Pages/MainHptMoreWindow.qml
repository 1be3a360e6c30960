import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "超限收费": charges of one item above a limit per time unit or per stay.
FunctionPage {
    id: page

    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "dataFile": dataField.path,
                            "code": codeBox.displayText,
                            "timeMask": unitBox.displayText,
                            "cat": categoryBox.displayText,
                            "limit": limitField.text
                        })

    // Puts the word into the limit at the text cursor, the cursor behind it.
    function insertWord(word) {
        const at = limitField.cursorPosition
        limitField.insert(at, word)
        limitField.cursorPosition = at + word.length
    }

    iconName: "BxsUpArrowSquare"
    pageTitle: "超限收费"

    DataPickSection {
        id: dataField
        onPicked: path => codeBox.model = backend.get_rows(path) || []
    }

    SectionHeading {
        Layout.topMargin: 6
        content: "计算设定"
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

        Title3 {
            Layout.leftMargin: 20
            content: "时间单位"
        }

        ComboboxNormal {
            id: unitBox
            objectName: "unitBox"
            implicitWidth: 120
            model: [" ", vocabulary.unitWholeStay, vocabulary.unitDay, vocabulary.unitHour, vocabulary.unitMinute,
                vocabulary.unitSecond]
        }

        Title3 {
            Layout.leftMargin: 20
            content: "计算类别"
        }

        ComboboxNormal {
            id: categoryBox
            objectName: "categoryBox"
            implicitWidth: 120
            model: [" ", vocabulary.amount, vocabulary.quantity, vocabulary.tieredCategory]
        }

        Item {
            Layout.fillWidth: true
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        Title3 {
            content: "数字上限"
        }

        TextFieldFile {
            id: limitField
            objectName: "limitField"
            Layout.fillWidth: true
        }

        ButtonNormal {
            objectName: "stayDaysButton"
            content: vocabulary.stayDays
            onCustomClicked: page.insertWord(content)
        }

        ButtonNormal {
            objectName: "stayHoursButton"
            content: vocabulary.stayHours
            onCustomClicked: page.insertWord(content)
        }
    }

    Item {
        Layout.preferredHeight: 10
    }

    NotesSection {
        notes: [
            "1、住院天数包含头尾 计入不计出的住院天数表示为 住院天数 - 1",
            "2、住院时数不足1小时按1小时算 比如6:30 - 7:40时长为1小时10分，则住院时数取2"
        ]
    }

    SubmitFooter {
        onSubmitted: backend.hpt_more(page.args)
    }
}
