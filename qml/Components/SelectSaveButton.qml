import QtQuick
import QtQuick.Dialogs

// "选 取" button that asks for a file to write in the toolkit's save dialog:
// the desktop's own where it offers one (GNOME), else Qt Quick's dialog drawn
// inside the button's window, so that it opens with any desktop or none.
Item {
    id: root

    property string fileType: "CSV文件(*.csv)"
    // The dialog opens in the folder of the path in the page's field, else in
    // the folder of the page's input file, else in home.
    property string fieldPath: ""
    property string inputPath: ""
    property alias saveDialog: dialog

    signal selectFile(string filePath)

    implicitWidth: 60
    implicitHeight: 25

    SelectFileButton.TriggerButton {
        anchors.fill: parent
        fontSize: 11
        onTriggered: {
            dialog.currentFolder = pickerPaths.saveFolderUrl(root.fieldPath, root.inputPath)
            dialog.open()
            pickerPaths.followTypedNames(dialog.parentWindow)
        }
    }

    FileDialog {
        id: dialog
        title: "选择文件"
        // The dialog looks for its window only once, when it is created; a
        // page is created before it is placed in the window, and without a
        // window Qt Quick's dialog shows nothing.
        parentWindow: root.Window.window
        acceptLabel: "确定"
        rejectLabel: "取消"
        fileMode: FileDialog.SaveFile
        nameFilters: [root.fileType]
        onAccepted: root.selectFile(pickerPaths.urlToPath(String(selectedFile)))
    }
}
