import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "检查总结": every check result of a project folder into the findings workbook.
FunctionPage {
    id: page

    // The folder last chosen with the picker; a typed path is not sent.
    property string dirName: ""
    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "folderPath": page.dirName
                        })

    iconName: "PieChartFill"
    pageTitle: "检查总结"

    SectionHeading {
        content: "选取文件夹"
    }

    PathPickRow {
        picks: "folder"
        label: "计算文件夹"
        onPicked: path => page.dirName = path
    }

    Item {
        Layout.preferredHeight: 5
    }

    NotesSection {
        notes: [
            "1、计算文件夹 选择 医院数据最外层的文件夹",
            "2、结果统计不包括耗材"
        ]
    }

    SubmitFooter {
        onSubmitted: backend.hpt_sum(page.args)
    }
}
