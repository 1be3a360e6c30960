import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Components

// The about window: version and release date.
DialogWindow {
    id: window
    property string version: ""
    property string release: ""

    width: 400
    height: 260
    heading: "关于软件"

    HorizontalLine {
        Layout.fillWidth: true
        borderColor: "#000000"
    }

    Item { Layout.preferredHeight: 15 }

    RowLayout {
        Layout.fillWidth: true
        Title2 { content: "版本" }
        Item { Layout.fillWidth: true }
        Title3 {
            objectName: "versionText"
            content: window.version
        }
    }

    HorizontalLine { Layout.fillWidth: true }

    RowLayout {
        Layout.fillWidth: true
        Title2 { content: "发布" }
        Item { Layout.fillWidth: true }
        Title3 {
            objectName: "releaseText"
            content: window.release
        }
    }

    Item { Layout.preferredHeight: 15 }

    OkButtonRow {}

    Item { Layout.fillHeight: true }
}
