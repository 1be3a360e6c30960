import QtQuick

// "选 取" button that picks one folder in the program's own browser window.
Item {
    id: root

    property string dialogTitle: "选择文件夹"
    // The browser window, for tests and for the owner's own use.
    property alias pickerWindow: picker

    signal selectFolder(string folderPath)

    implicitWidth: 60
    implicitHeight: 25

    SelectFileButton.TriggerButton {
        anchors.fill: parent
        onTriggered: picker.open()
    }

    SelectFileButton.PickerWindow {
        id: picker
        mode: "dir"
        title: root.dialogTitle
        onConfirmed: path => root.selectFolder(path)
    }
}
