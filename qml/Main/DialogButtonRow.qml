import QtQuick
import QtQuick.Layouts

// The dialog's buttons, centred in a row across the window.
RowLayout {
    id: row

    default property alias buttons: middle.data

    Layout.fillWidth: true

    Item { Layout.fillWidth: true }
    RowLayout {
        id: middle
        spacing: row.spacing
    }
    Item { Layout.fillWidth: true }
}
