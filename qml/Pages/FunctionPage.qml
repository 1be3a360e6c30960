import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// A function page: its heading, then the page's own items in one column that
// keeps 70 pixels free at the bottom.
Page {
    id: page

    // The heading's icon (its name without "_black.svg") and text.
    property string iconName: ""
    property string pageTitle: ""

    default property alias content: column.data

    background: null

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.bottomMargin: 70
        spacing: 6

        PageHeading {
            iconName: page.iconName
            title: page.pageTitle
        }
    }
}
