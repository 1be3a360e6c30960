import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A section for several input files: its heading, the label with a "选 取"
// button, and the picked paths, one per line, in a text area 100 pixels
// high that scrolls both ways.
ColumnLayout {
    id: section

    property string heading: ""
    property string label: ""
    property string fileType: "csv(*.csv)"
    // Object names of the button and of the text area, for the page's own use.
    property string pickerName: "filesPicker"
    property string areaName: "filesArea"
    // The paths, one per line: picked or typed.
    property alias paths: area.text

    Layout.fillWidth: true
    spacing: 6

    SectionHeading {
        content: section.heading
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        Title3 {
            Layout.fillWidth: true
            content: section.label
        }

        SelectFilesButton {
            objectName: section.pickerName
            fileType: section.fileType
            onSelectFiles: filePaths => area.text = filePaths
        }
    }

    PathListArea {
        id: area
        objectName: section.areaName + "Frame"
        Layout.fillWidth: true
        Layout.preferredHeight: 100
        areaName: section.areaName
    }
}
