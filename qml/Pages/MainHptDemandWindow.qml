import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "数据格式要求": the data-requirement documents, copied into a folder.
FunctionPage {
    id: page

    // The folder last chosen with the picker; a typed path is not sent.
    property string dirName: ""
    // The request that "提交" sends, always the current state of the page.
    property var args: ({
                            "folderPath": page.dirName
                        })

    iconName: "TextBulletListSquare24Filled"
    pageTitle: "数据格式要求"

    SectionHeading {
        content: "选取文件夹"
    }

    PathPickRow {
        picks: "folder"
        label: "保存文件夹"
        onPicked: path => page.dirName = path
    }

    Item {
        Layout.preferredHeight: 10
    }

    NotesSection {
        notes: [
            "1、相关文件将会保存在 保存文件夹中 建议选择桌面"
        ]
    }

    SubmitFooter {
        onSubmitted: backend.hpt_demand(page.args)
    }
}
