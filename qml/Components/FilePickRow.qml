import QtQuick
import QtQuick.Layouts

// A labelled path field with a "选 取" button that asks for one file; a pick
// writes the path into the field and is then reported.
RowLayout {
    id: row

    property string label: ""
    property string fileType: "csv(*.csv)"
    // The names the tests and the pages find the field and the button by.
    property string fieldName: "dataField"
    property string pickerName: "dataPicker"
    // The field's text: typed, or the path last picked.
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

    SelectFileButton {
        objectName: row.pickerName
        fileType: row.fileType
        onSelectFile: filePath => {
                          field.text = filePath
                          row.picked(filePath)
                      }
    }
}
