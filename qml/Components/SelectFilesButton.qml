import QtQuick

// "选 取" button that picks several files of one folder (click, Ctrl+click,
// Shift+click) in the program's own browser window.
Item {
    id: root

    property string fileType: "CSV文件(*.csv)"
    // The browser window, for tests and for the owner's own use.
    property alias pickerWindow: picker

    // The chosen paths in the order of the selection, one per line.
    signal selectFiles(string filePaths)

    implicitWidth: 60
    implicitHeight: 25

    SelectFileButton.TriggerButton {
        anchors.fill: parent
        onTriggered: picker.open()
    }

    SelectFileButton.PickerWindow {
        id: picker
        mode: "files"
        title: "选择文件"
        fileType: root.fileType
        onConfirmed: paths => root.selectFiles(paths)
    }
}
