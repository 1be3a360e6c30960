import QtQuick
import QtQuick.Layouts

// The "备注" block of a page: a rule, the bold heading and the notes in grey.
ColumnLayout {
    id: section

    property var notes: []

    Layout.fillWidth: true
    spacing: 6

    HorizontalLine {
        Layout.fillWidth: true
    }

    Title3 {
        content: "备注"
        fontBold: true
    }

    Repeater {
        model: section.notes

        delegate: Title3 {
            required property string modelData
            content: modelData
            fontColor: "gray"
        }
    }
}
