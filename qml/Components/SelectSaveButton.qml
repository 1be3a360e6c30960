import QtQuick
import QtQuick.Dialogs

// "选 取" button that asks for a file to write in the toolkit's save dialog.
Item {
    id: root

    property string fileType: "CSV文件(*.csv)"
    property alias saveDialog: dialog

    signal selectFile(string filePath)

    implicitWidth: 60
    implicitHeight: 25

    SelectFileButton.PathRules {
        id: rules
    }

    SelectFileButton.TriggerButton {
        anchors.fill: parent
        fontSize: 11
        onTriggered: dialog.open()
    }

    FileDialog {
        id: dialog
        title: "选择文件"
        fileMode: FileDialog.SaveFile
        nameFilters: [root.fileType]
        onAccepted: root.selectFile(rules.urlToPath(selectedFile))
    }
}
