import QtQuick
import QtQuick.Layouts

// The "保存设定" section of a tool page: the heading and the "保存路径" row,
// a text field with a "选 取" button that asks for a file to write or, with
// `pickFolder`, for a folder. A pick writes the path into the field.
ColumnLayout {
    id: section

    // The field's text: typed, or the path last picked.
    property alias path: row.path
    property bool pickFolder: false
    property string fileType: "csv(*.csv)"
    // The page's input file, whose folder the save dialog opens in when the
    // field holds no path of an existing folder.
    property alias inputPath: row.inputPath

    signal picked(string path)

    Layout.fillWidth: true
    Layout.topMargin: 6
    spacing: 6

    SectionHeading {
        content: "保存设定"
    }

    PathPickRow {
        id: row
        label: "保存路径"
        picks: section.pickFolder ? "folder" : "save"
        fileType: section.fileType
        fieldName: "saveField"
        pickerName: "savePicker"
        onPicked: path => section.picked(path)
    }
}
