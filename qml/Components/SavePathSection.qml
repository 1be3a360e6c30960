import QtQuick
import QtQuick.Layouts

// The "保存设定" section of a tool page: the heading and the "保存路径" row,
// a text field with a "选 取" button that asks for a file to write or, with
// `pickFolder`, for a folder. A pick writes the path into the field.
ColumnLayout {
    id: section

    // The field's text: typed, or the path last picked.
    property alias path: saveField.text
    property bool pickFolder: false
    property string fileType: "csv(*.csv)"
    // The page's input file, whose folder the save dialog opens in when the
    // field holds no path of an existing folder.
    property string inputPath: ""

    signal picked(string path)

    Layout.fillWidth: true
    Layout.topMargin: 6
    spacing: 6

    function take(path) {
        saveField.text = path
        section.picked(path)
    }

    SectionHeading {
        content: "保存设定"
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        Title3 {
            content: "保存路径"
        }

        TextFieldFile {
            id: saveField
            objectName: "saveField"
            Layout.fillWidth: true
        }

        Loader {
            sourceComponent: section.pickFolder ? folderPicker : filePicker
        }
    }

    Component {
        id: filePicker

        SelectSaveButton {
            objectName: "savePicker"
            fileType: section.fileType
            fieldPath: saveField.text
            inputPath: section.inputPath
            onSelectFile: filePath => section.take(filePath)
        }
    }

    Component {
        id: folderPicker

        SelectDirButton {
            objectName: "savePicker"
            onSelectFolder: folderPath => section.take(folderPath)
        }
    }
}
