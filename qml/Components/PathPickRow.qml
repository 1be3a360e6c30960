import QtQuick
import QtQuick.Layouts

// A labelled path field with a "选 取" button that asks for a file to read
// (`picks` "file"), a folder ("folder") or a file to write ("save"); a pick
// writes the path into the field and is then reported.
RowLayout {
    id: row

    property string label: ""
    property string picks: "file"
    property string fileType: "csv(*.csv)"
    // For "save": the page's input file, whose folder the save dialog opens
    // in when the field holds no path of an existing folder.
    property string inputPath: ""
    // The names the tests and the pages find the field and the button by.
    property string fieldName: picks === "folder" ? "folderField" : "dataField"
    property string pickerName: picks === "folder" ? "folderPicker" : "dataPicker"
    // The field's text: typed, or the path last picked.
    property alias path: field.text

    signal picked(string path)

    Layout.fillWidth: true
    spacing: 10

    function take(path) {
        field.text = path
        row.picked(path)
    }

    Title3 {
        content: row.label
    }

    TextFieldFile {
        id: field
        objectName: row.fieldName
        Layout.fillWidth: true
    }

    Loader {
        sourceComponent: row.picks === "folder" ? folderPicker : row.picks === "save" ? savePicker : filePicker
    }

    Component {
        id: filePicker

        SelectFileButton {
            objectName: row.pickerName
            fileType: row.fileType
            onSelectFile: filePath => row.take(filePath)
        }
    }

    Component {
        id: folderPicker

        SelectDirButton {
            objectName: row.pickerName
            onSelectFolder: folderPath => row.take(folderPath)
        }
    }

    Component {
        id: savePicker

        SelectSaveButton {
            objectName: row.pickerName
            fileType: row.fileType
            fieldPath: field.text
            inputPath: row.inputPath
            onSelectFile: filePath => row.take(filePath)
        }
    }
}
