import QtQuick
import QtQuick.Layouts

// The data section that opens most function pages: its heading and one
// file-pick row for the page's data file.
ColumnLayout {
    id: section

    property string heading: "选取数据"
    property string label: "计算数据"
    property string fileType: "parquet(*.parquet)"
    // The field's text: typed, or the path last picked.
    property alias path: row.path

    signal picked(string path)

    Layout.fillWidth: true
    spacing: 6

    SectionHeading {
        content: section.heading
    }

    PathPickRow {
        id: row
        label: section.label
        fileType: section.fileType
        onPicked: path => section.picked(path)
    }
}
