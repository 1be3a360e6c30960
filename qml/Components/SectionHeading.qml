import QtQuick
import QtQuick.Layouts

// The heading of a section of a page: its name and a rule to the right edge.
RowLayout {
    id: section

    property string content: ""

    Layout.fillWidth: true
    spacing: 4

    Title2 {
        content: section.content
    }

    HorizontalLine {
        Layout.fillWidth: true
    }
}
