import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A section for several input files: its heading, the label with a "选 取"
// button, and the picked paths, one per line, in a scrolling text area.
ColumnLayout {
    id: section

    property string heading: ""
    property string label: ""
    property string fileType: "csv(*.csv)"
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
            objectName: "filesPicker"
            fileType: section.fileType
            onSelectFiles: filePaths => area.text = filePaths
        }
    }

    ScrollView {
        Layout.fillWidth: true
        Layout.preferredHeight: 100
        clip: true

        TextAreaNormal {
            id: area
            objectName: "filesArea"
        }
    }
}
