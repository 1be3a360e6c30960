import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Qt.labs.folderlistmodel
import Qt.labs.platform as Platform

// "选 取" button that picks one existing file in the program's own browser
// window. This file also holds the parts the other pickers share: the path
// rules for the save button, the trigger button and the browser window
// (inline components, so the module keeps one file per control). The path and
// URL rules themselves are C++, the context property `pickerPaths`.
Item {
    id: root

    property string fileType: "CSV文件(*.csv)"
    // The browser window, for tests and for the owner's own use.
    property alias pickerWindow: picker

    signal selectFile(string filePath)

    implicitWidth: 60
    implicitHeight: 25

    component TriggerButton: Item {
        id: trigger

        property int fontSize: 10

        signal triggered

        implicitWidth: 60
        implicitHeight: 25

        Rectangle {
            anchors.fill: parent
            color: "transparent"
            radius: 3
            clip: true
            border.width: 1
            border.color: triggerMouse.containsMouse ? "#0066ff" : "#a9a9a9"

            Text {
                anchors.centerIn: parent
                text: "选 取"
                font.pointSize: trigger.fontSize
                color: triggerMouse.containsMouse ? "#0066ff" : "#212020"
            }
        }

        MouseArea {
            id: triggerMouse
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton
            onClicked: trigger.triggered()
        }
    }

    // A box of the footer: grey field with one line of text.
    component InfoBox: Rectangle {
        property alias text: boxText.text
        property alias textColor: boxText.color

        implicitHeight: 28
        color: "#f5f5f5"
        border.width: 1
        border.color: "#cccccc"
        radius: 3

        Text {
            id: boxText
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }

    // The browser window. `mode` is "file" (one file), "files" (several files
    // of one folder) or "dir" (one folder).
    component PickerWindow: Window {
        id: win

        property string mode: "file"
        property string fileType: "CSV文件(*.csv)"

        property var navHistory: []
        property int navIndex: -1
        property string selFileUrl: ""
        property string selFileName: ""
        property var selSet: ({})
        property int selCount: 0
        property int lastClickedIdx: -1
        property string selFolderUrl: ""
        // The row of the last single click: a double click counts only on it,
        // not on a row that a folder change moved under the pointer.
        property string lastClickUrl: ""

        readonly property alias folderModel: folders
        readonly property alias pathText: pathInput.text
        readonly property bool dirMode: mode === "dir"

        signal confirmed(string paths)

        width: 820
        height: 540
        minimumWidth: 600
        minimumHeight: 400
        visible: false
        modality: Qt.ApplicationModal
        flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint

        function open() {
            show()
            requestActivate()
        }

        function showFolder(url) {
            pickerPaths.showFolder(folders, url)
            lastClickUrl = ""
            pathInput.text = pickerPaths.urlToDisplay(url)
            if (dirMode) {
                selFolderUrl = url
            } else {
                clearSelection()
            }
        }

        function navigate(url) {
            url = pickerPaths.canonicalUrl(url)
            if (navIndex >= 0 && navHistory[navIndex] === url)
                return
            const history = navHistory.slice(0, navIndex + 1)
            history.push(url)
            navHistory = history
            navIndex = history.length - 1
            showFolder(url)
        }

        function back() {
            if (navIndex > 0) {
                navIndex -= 1
                showFolder(navHistory[navIndex])
            }
        }

        function forward() {
            if (navIndex < navHistory.length - 1) {
                navIndex += 1
                showFolder(navHistory[navIndex])
            }
        }

        function clearSelection() {
            selFileUrl = ""
            selFileName = ""
            selSet = {}
            selCount = 0
            lastClickedIdx = -1
        }

        function isSelected(url, isDir) {
            if (dirMode)
                return isDir && url === selFolderUrl
            if (isDir)
                return false
            return mode === "file" ? url === selFileUrl : selSet[url] === true
        }

        function setSelection(urls) {
            const set = {}
            for (const u of urls)
                set[u] = true
            selSet = set
            selCount = urls.length
        }

        function clickFiles(row, url, modifiers) {
            if (modifiers & Qt.ControlModifier) {
                const urls = Object.keys(selSet)
                const at = urls.indexOf(url)
                if (at >= 0)
                    urls.splice(at, 1)
                else
                    urls.push(url)
                setSelection(urls)
                lastClickedIdx = row
            } else if ((modifiers & Qt.ShiftModifier) && lastClickedIdx >= 0) {
                const urls = []
                const from = Math.min(lastClickedIdx, row), to = Math.max(lastClickedIdx, row)
                for (let i = from; i <= to; ++i) {
                    if (!folders.get(i, "fileIsDir"))
                        urls.push(String(folders.get(i, "fileUrl")))
                }
                setSelection(urls)
            } else {
                setSelection([url])
                lastClickedIdx = row
            }
        }

        function rowClicked(row, url, name, isDir, modifiers) {
            lastClickUrl = url
            if (dirMode) {
                selFolderUrl = url
            } else if (isDir) {
                navigate(url)
            } else if (mode === "file") {
                selFileUrl = url
                selFileName = name
            } else {
                clickFiles(row, url, modifiers)
            }
        }

        function rowDoubleClicked(url, isDir) {
            if (url !== lastClickUrl)
                return
            if (dirMode) {
                if (isDir)
                    navigate(url)
            } else if (mode === "file" && !isDir) {
                selFileUrl = url
                confirm()
            }
            // Several files: the first click already counted, folders were entered by it.
        }

        function confirm() {
            if (mode === "file") {
                if (selFileUrl === "")
                    return
                const path = pickerPaths.urlToPath(selFileUrl)
                hide()
                clearSelection()
                confirmed(path)
            } else if (mode === "files") {
                if (selCount === 0)
                    return
                const paths = Object.keys(selSet).map(u => pickerPaths.urlToPath(u)).join("\n")
                hide()
                clearSelection()
                confirmed(paths)
            } else {
                if (selFolderUrl === "")
                    return
                hide()
                confirmed(pickerPaths.urlToPath(selFolderUrl))
            }
        }

        function cancel() {
            hide()
            if (!dirMode)
                clearSelection()
        }

        Component.onCompleted: {
            x = Screen.virtualX + (Screen.width - width) / 2
            y = Screen.virtualY + (Screen.height - height) / 2
            const home = Platform.StandardPaths.standardLocations(Platform.StandardPaths.HomeLocation)[0]
            navigate(String(home))
        }

        FolderListModel {
            id: folders
            showHidden: false
            showDotAndDotDot: false
            showDirsFirst: true
            showFiles: !win.dirMode
            sortField: FolderListModel.Name
            sortCaseSensitive: true
            caseSensitive: true
            nameFilters: pickerPaths.nameFilters(win.fileType)
        }

        Rectangle {
            anchors.fill: parent
            color: "#ffffff"
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                spacing: 4

                Button {
                    objectName: "backButton"
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 28
                    enabled: win.navIndex > 0
                    display: AbstractButton.IconOnly
                    icon.source: "qrc:/qml/imgs/back.svg"
                    icon.width: 20
                    icon.height: 20
                    icon.color: "transparent"
                    ToolTip.text: "后退"
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    onClicked: win.back()
                }

                Button {
                    objectName: "forwardButton"
                    Layout.preferredWidth: 30
                    Layout.preferredHeight: 28
                    enabled: win.navIndex < win.navHistory.length - 1
                    display: AbstractButton.IconOnly
                    icon.source: "qrc:/qml/imgs/forward.svg"
                    icon.width: 20
                    icon.height: 20
                    icon.color: "transparent"
                    ToolTip.text: "前进"
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    onClicked: win.forward()
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 28
                    radius: 3
                    color: pathInput.activeFocus ? "#ffffff" : "#f5f5f5"
                    border.width: 1
                    border.color: pathInput.activeFocus ? "#0066ff" : "#cccccc"

                    Behavior on border.color {
                        ColorAnimation {
                            duration: 100
                        }
                    }

                    TextInput {
                        id: pathInput
                        objectName: "pathInput"
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        verticalAlignment: TextInput.AlignVCenter
                        font.pixelSize: 12
                        color: "#202020"
                        selectByMouse: true
                        clip: true
                        onAccepted: win.navigate(pickerPaths.typedToUrl(text))
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                Rectangle {
                    Layout.preferredWidth: 150
                    Layout.fillHeight: true
                    color: "#f3f3f3"
                    border.width: 1
                    border.color: "#e0e0e0"

                    Column {
                        id: quickAccess
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.topMargin: 12
                        spacing: 2

                        Text {
                            x: 12
                            text: "快速访问"
                            font.pixelSize: 10
                            font.bold: true
                            color: "#909090"
                            bottomPadding: 4
                        }

                        Repeater {
                            model: [{
                                    "label": "桌面",
                                    "name": "desktopEntry"
                                }, {
                                    "label": "数据盘",
                                    "name": "dataEntry"
                                }]

                            delegate: Rectangle {
                                id: quick
                                required property var modelData
                                objectName: modelData.name
                                x: 5
                                // By id: a delegate loses its parent before it is destroyed.
                                width: quickAccess.width - 10
                                height: 34
                                radius: 5
                                color: quickMouse.pressed ? "#d0d0d0" : quickMouse.containsMouse ? "#e2e2e2" : "transparent"

                                Behavior on color {
                                    ColorAnimation {
                                        duration: 80
                                    }
                                }

                                RowLayout {
                                    anchors.fill: parent
                                    anchors.leftMargin: 10
                                    anchors.rightMargin: 8
                                    spacing: 8

                                    Image {
                                        Layout.preferredWidth: 16
                                        Layout.preferredHeight: 16
                                        sourceSize: Qt.size(16, 16)
                                        source: "qrc:/qml/imgs/folder.svg"
                                    }

                                    Text {
                                        Layout.fillWidth: true
                                        text: quick.modelData.label
                                        font.pixelSize: 12
                                        color: "#202020"
                                        elide: Text.ElideRight
                                    }
                                }

                                MouseArea {
                                    id: quickMouse
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: {
                                        if (quick.modelData.name === "desktopEntry") {
                                            const desk = Platform.StandardPaths.standardLocations(
                                                           Platform.StandardPaths.DesktopLocation)[0]
                                            win.navigate(String(desk))
                                        } else {
                                            win.navigate(pickerPaths.pathToUrl("/data/usershare"))
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    color: "#ffffff"
                    border.width: 1
                    border.color: "#e0e0e0"
                    clip: true

                    Rectangle {
                        id: header
                        x: 1
                        y: 1
                        width: parent.width - 2
                        height: 26
                        color: "#f8f8f8"

                        Text {
                            x: win.mode === "files" ? 42 : 38
                            width: parent.width - x - (win.dirMode ? 10 : 100)
                            anchors.verticalCenter: parent.verticalCenter
                            text: "名称"
                            font.pixelSize: 11
                            color: "#707070"
                        }

                        Text {
                            visible: !win.dirMode
                            x: parent.width - 100
                            width: 90
                            anchors.verticalCenter: parent.verticalCenter
                            text: "类型"
                            font.pixelSize: 11
                            color: "#707070"
                        }

                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: "#e8e8e8"
                        }
                    }

                    ListView {
                        id: list
                        objectName: "fileList"
                        anchors.fill: parent
                        anchors.topMargin: header.height + 1
                        anchors.leftMargin: 1
                        anchors.rightMargin: 1
                        anchors.bottomMargin: 1
                        clip: true
                        model: folders
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {
                            policy: ScrollBar.AsNeeded
                        }

                        delegate: Rectangle {
                            id: row
                            required property int index
                            required property string fileName
                            required property url fileUrl
                            required property bool fileIsDir
                            readonly property string urlText: String(fileUrl)
                            readonly property bool selected: win.isSelected(row.urlText, row.fileIsDir)

                            width: ListView.view.width
                            height: 34
                            color: rowMouse.pressed ? "#c8e0f8" : selected ? "#ddeefa" : rowMouse.containsMouse ? "#f0f0f0" : "transparent"

                            Rectangle {
                                visible: row.selected
                                x: 0
                                anchors.verticalCenter: parent.verticalCenter
                                width: 3
                                height: 22
                                radius: 2
                                color: "#0066ff"
                            }

                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 10
                                anchors.rightMargin: 10
                                spacing: 8

                                Image {
                                    Layout.preferredWidth: 17
                                    Layout.preferredHeight: 17
                                    sourceSize: Qt.size(17, 17)
                                    source: row.fileIsDir ? "qrc:/qml/imgs/folder.svg" : "qrc:/qml/imgs/data.svg"
                                }

                                Text {
                                    Layout.fillWidth: true
                                    text: row.fileName
                                    font.pixelSize: 12
                                    color: "#202020"
                                    elide: Text.ElideRight
                                }

                                Text {
                                    visible: !win.dirMode
                                    Layout.preferredWidth: 90
                                    text: pickerPaths.typeText(row.fileName, row.fileIsDir)
                                    font.pixelSize: 11
                                    color: "#808080"
                                    elide: Text.ElideRight
                                }
                            }

                            Rectangle {
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: 1
                                color: "#f0f0f0"
                            }

                            MouseArea {
                                id: rowMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: mouse => win.rowClicked(row.index, row.urlText, row.fileName,
                                                                   row.fileIsDir, mouse.modifiers)
                                onDoubleClicked: win.rowDoubleClicked(row.urlText, row.fileIsDir)
                            }
                        }

                        Text {
                            anchors.centerIn: parent
                            visible: list.count === 0 && folders.status !== FolderListModel.Loading
                            text: win.dirMode ? "此文件夹内没有子文件夹" : "此文件夹为空"
                            font.pixelSize: 13
                            color: "#a0a0a0"
                        }
                    }
                }
            }

            // One file: the chosen name, then filter, "确定" and "取消".
            RowLayout {
                visible: win.mode === "file"
                Layout.fillWidth: true
                spacing: 6

                Text {
                    text: "文件名："
                    font.pixelSize: 12
                    color: "#606060"
                }

                InfoBox {
                    Layout.fillWidth: true
                    text: win.selFileName !== "" ? win.selFileName : "（未选择文件）"
                    textColor: win.selFileName !== "" ? "#202020" : "#b0b0b0"
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Text {
                    visible: win.dirMode
                    text: "文件夹："
                    font.pixelSize: 12
                    color: "#606060"
                }

                InfoBox {
                    objectName: "footerBox"
                    Layout.fillWidth: true
                    text: win.dirMode ? (win.selFolderUrl !== "" ? pickerPaths.urlToDisplay(win.selFolderUrl) : "（未选择文件夹）") : win.fileType
                    textColor: win.dirMode ? (win.selFolderUrl !== "" ? "#202020" : "#b0b0b0") : "#505050"
                }

                Text {
                    objectName: "countText"
                    visible: win.mode === "files" && win.selCount > 0
                    text: "已选 " + win.selCount + " 个"
                    font.pixelSize: 11
                    color: "#0066ff"
                }

                Button {
                    objectName: "okButton"
                    Layout.preferredWidth: 80
                    Layout.preferredHeight: 28
                    text: "确定"
                    enabled: win.mode === "file" ? win.selFileUrl !== "" : win.mode === "files" ? win.selCount > 0 : win.selFolderUrl !== ""
                    onClicked: win.confirm()
                }

                Button {
                    objectName: "cancelButton"
                    Layout.preferredWidth: 80
                    Layout.preferredHeight: 28
                    text: "取消"
                    onClicked: win.cancel()
                }
            }
        }
    }

    TriggerButton {
        anchors.fill: parent
        onTriggered: picker.open()
    }

    PickerWindow {
        id: picker
        mode: "file"
        title: "选择文件"
        fileType: root.fileType
        onConfirmed: paths => root.selectFile(paths)
    }
}
