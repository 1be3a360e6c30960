import QtQuick
import QtQuick.Layouts

// A labelled path field with a "选 取" button that asks for a folder; a pick
// writes the path into the field and is then reported.
RowLayout {
    id: row

    property string label: ""
    // The names the tests and the pages find the field and the button by.
    property string fieldName: "folderField"
    property string pickerName: "folderPicker"
    // The field's text: typed, or the folder last picked.
    property alias path: field.text

    signal picked(string path)

    Layout.fillWidth: true
    spacing: 10

    Title3 {
        content: row.label
    }

    TextFieldFile {
        id: field
        objectName: row.fieldName
        Layout.fillWidth: true
    }

    SelectDirButton {
        objectName: row.pickerName
        onSelectFolder: folderPath => {
                            field.text = folderPath
                            row.picked(folderPath)
                        }
    }
}
