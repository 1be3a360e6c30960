import QtQuick
import QtQuick.Window
import QtTest
import Qt.labs.folderlistmodel
import Qt.labs.platform as Platform
import Components
import "warnings.js" as Warnings

// The file and folder pickers on a small folder tree (pickerRoot) whose names
// hold blanks, Chinese characters, "%" and "#".
Item {
    id: root
    width: 300
    height: 200

    Component {
        id: fileButton
        SelectFileButton {}
    }

    Component {
        id: filesButton
        SelectFilesButton {}
    }

    Component {
        id: dirButton
        SelectDirButton {}
    }

    SignalSpy {
        id: spy
    }

    TestCase {
        name: "Pickers"
        when: windowShown

        readonly property var components: ({
                                               "file": fileButton,
                                               "files": filesButton,
                                               "dir": dirButton
                                           })
        readonly property var signalNames: ({
                                                "file": "selectFile",
                                                "files": "selectFiles",
                                                "dir": "selectFolder"
                                            })

        function init() {
            failOnWarning(Warnings.anyButQtClockNoise)
        }

        // A picker of the given kind, opened by its button and showing `folder`
        // (`listing` as for waitForListing).
        function openPicker(mode, fileType, folder, listing) {
            const props = fileType !== undefined ? {
                                                       "fileType": fileType
                                                   } : {}
            const button = createTemporaryObject(components[mode], root, props)
            spy.target = null
            spy.signalName = signalNames[mode]
            spy.target = button
            spy.clear()
            mouseClick(button)
            const win = button.pickerWindow
            tryCompare(win, "visible", true)
            // No wait for the first listing: a folder typed while it is under
            // way must not show its rows.
            if (folder !== undefined)
                enterPath(win, folder)
            // Clicks land where the laid-out window draws its controls.
            waitForRendering(win.contentItem)
            waitForListing(win, folder !== undefined ? listing : "any")
            return win
        }

        function enterPath(win, text) {
            const input = findChild(win.contentItem, "pathInput")
            input.text = text
            input.accepted()
        }

        function typePath(win, text, listing) {
            enterPath(win, text)
            waitForListing(win, listing)
        }

        function shownPath(win) {
            return decodeURIComponent(win.navHistory[win.navIndex].substring("file://".length))
        }

        // Until the model has listed the folder shown. The rows of the folder
        // before stay until the listing comes, so every row must lie in the
        // folder shown, and a folder with rows (`listing` undefined) must show
        // some: an empty folder before looks like an empty one listed.
        // "empty": the folder has no rows to show; "any": there was no folder
        // before; "missing": the folder does not exist (nothing is listed, so
        // only the rows of the folder before can come).
        function waitForListing(win, listing) {
            tryVerify(() => {
                          const model = win.folderModel
                          if (listing === "missing")
                              return model.status !== FolderListModel.Loading && model.count === 0
                          if (model.status !== FolderListModel.Ready)
                              return false
                          if (listing === undefined && model.count === 0)
                              return false
                          const wanted = shownPath(win)
                          for (let i = 0; i < model.count; ++i) {
                              const path = String(model.get(i, "filePath"))
                              if (path.substring(0, path.lastIndexOf("/")) !== wanted)
                                  return false
                          }
                          return true
                      }, 5000, "the folder shown is listed")
        }

        function names(win) {
            const result = []
            for (let i = 0; i < win.folderModel.count; ++i)
                result.push(win.folderModel.get(i, "fileName"))
            return result
        }

        function rowOf(win, name) {
            // The listing may still be under way.
            tryVerify(() => names(win).indexOf(name) >= 0, 5000, name + " is listed")
            const at = names(win).indexOf(name)
            const list = findChild(win.contentItem, "fileList")
            list.positionViewAtIndex(at, ListView.Contain)
            tryVerify(() => list.itemAtIndex(at) !== null)
            return list.itemAtIndex(at)
        }

        function texts(item) {
            let found = []
            if (item instanceof Text && item.visible)
                found.push(item.text)
            for (let i = 0; i < item.children.length; ++i)
                found = found.concat(texts(item.children[i]))
            return found
        }

        function button(win, name) {
            return findChild(win.contentItem, name)
        }

        function test_listing_data() {
            const dirs = ["Zeta", "odd 50%41 #1", "sub dir", "中文目录"]
            return [{
                    "tag": "two patterns, case-sensitive",
                    "mode": "file",
                    "fileType": "(*.xlsx *.csv)",
                    "names": dirs.concat(["100%.csv", "a.b.csv", "b.xlsx", "h#a.csv", "x y.csv", "报表.csv"])
                }, {
                    "tag": "label before the pattern",
                    "mode": "file",
                    "fileType": "CSV文件(*.csv)",
                    "names": dirs.concat(["100%.csv", "a.b.csv", "h#a.csv", "x y.csv", "报表.csv"])
                }, {
                    "tag": "no parentheses lists every file",
                    "mode": "files",
                    "fileType": "所有文件",
                    "names": dirs.concat(["100%.csv", "DATA.CSV", "a.b.csv", "b.xlsx", "h#a.csv", "noext", "x y.csv",
                                          "报表.csv"])
                }, {
                    "tag": "folder picker lists folders only",
                    "mode": "dir",
                    "names": dirs
                }]
        }

        function test_listing(data) {
            const win = openPicker(data.mode, data.fileType, pickerRoot)
            compare(names(win), data.names)
        }

        // A typed path may step through ".."; the model lists the folder under
        // its clean path, and those rows are the folder's own.
        function test_path_through_dot_dot_lists_the_folder() {
            const win = openPicker("file", "所有文件", pickerRoot)
            const expected = names(win)
            verify(expected.length > 0)
            enterPath(win, pickerRoot + "/sub dir/..")
            tryVerify(() => win.folderModel.status === FolderListModel.Ready
                      && names(win).join("|") === expected.join("|"), 5000)
            // Still listed after the model has had time to be reset again.
            waitForRendering(win.contentItem)
            compare(names(win), expected)
        }

        // The folders a model was set to, in order.
        Connections {
            id: folderLog
            property var seen: []
            target: null
            ignoreUnknownSignals: true
            function onFolderChanged() {
                seen.push(String(target.folder))
            }
        }

        // The rows of the root folder are its own ("/bin" lies in "/"): the
        // picker lists them and does not set the folder afresh for them.
        function test_root_folder_is_not_listed_afresh() {
            const win = openPicker("dir", undefined, pickerRoot)
            folderLog.seen = []
            folderLog.target = win.folderModel
            enterPath(win, "/")
            tryVerify(() => win.folderModel.status === FolderListModel.Ready && names(win).indexOf("tmp") >= 0, 5000)
            waitForRendering(win.contentItem)
            waitForRendering(win.contentItem)
            folderLog.target = null
            verify(names(win).indexOf("tmp") >= 0)
            compare(folderLog.seen.indexOf(""), -1, folderLog.seen.join("|"))
        }

        function test_type_column_data() {
            return [{
                    "tag": "two dots",
                    "name": "a.b.csv",
                    "type": "CSV 文件"
                }, {
                    "tag": "no dot",
                    "name": "noext",
                    "type": "文件"
                }, {
                    "tag": "folder",
                    "name": "sub dir",
                    "type": "文件夹"
                }]
        }

        function test_type_column(data) {
            const win = openPicker("file", "所有文件", pickerRoot)
            verify(texts(rowOf(win, data.name)).indexOf(data.type) >= 0, texts(rowOf(win, data.name)).join("|"))
        }

        function test_emitted_path_data() {
            return ["x y.csv", "100%.csv", "h#a.csv", "报表.csv"].map(n => ({
                                                                            "tag": n,
                                                                            "name": n
                                                                        }))
        }

        function test_emitted_path(data) {
            const win = openPicker("file", "(*.csv *.xlsx)", pickerRoot)
            mouseClick(rowOf(win, data.name))
            compare(texts(win.contentItem).indexOf(data.name) >= 0, true)
            mouseClick(button(win, "okButton"))
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], pickerRoot + "/" + data.name)
            compare(win.visible, false)
        }

        function test_double_click_confirms() {
            const win = openPicker("file", "(*.csv)", pickerRoot)
            mouseDoubleClickSequence(rowOf(win, "报表.csv"))
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], pickerRoot + "/报表.csv")
            compare(win.visible, false)
        }

        function test_confirm_needs_selection() {
            const win = openPicker("file", "(*.csv)", pickerRoot)
            verify(!button(win, "okButton").enabled)
            verify(texts(win.contentItem).indexOf("（未选择文件）") >= 0)
            mouseClick(button(win, "okButton"))
            compare(spy.count, 0)
        }

        function test_history() {
            const win = openPicker("file", "(*.csv)", pickerRoot)
            const start = win.navHistory.length
            compare(win.navIndex, start - 1)
            // The folder already shown adds no entry.
            typePath(win, pickerRoot)
            compare(win.navHistory.length, start)
            mouseClick(rowOf(win, "sub dir"))
            waitForListing(win)
            compare(names(win), ["inner", "in.csv"])
            compare(win.pathText, pickerRoot + "/sub dir")
            mouseClick(button(win, "backButton"))
            waitForListing(win)
            compare(win.pathText, pickerRoot)
            verify(button(win, "forwardButton").enabled)
            compare(win.navHistory.length, start + 1)
            // Going somewhere else after going back drops the forward entries.
            mouseClick(rowOf(win, "Zeta"))
            waitForListing(win, "empty")
            compare(win.navHistory.length, start + 1)
            compare(win.navHistory[win.navIndex], win.navHistory[win.navHistory.length - 1])
            verify(!button(win, "forwardButton").enabled)
            mouseClick(button(win, "backButton"))
            mouseClick(button(win, "forwardButton"))
            waitForListing(win, "empty")
            compare(win.pathText, pickerRoot + "/Zeta")
        }

        // Typed paths keep "%" and "#" as the file system names them.
        function test_typed_path_with_escapes() {
            const win = openPicker("file", "(*.csv)", pickerRoot + "/odd 50%41 #1")
            compare(names(win), ["z.csv"])
            mouseClick(rowOf(win, "z.csv"))
            mouseClick(button(win, "okButton"))
            compare(spy.signalArguments[0][0], pickerRoot + "/odd 50%41 #1/z.csv")
        }

        Component {
            id: homeListing
            FolderListModel {
                folder: Platform.StandardPaths.standardLocations(Platform.StandardPaths.HomeLocation)[0]
            }
        }

        // The folder typed while the first folder (home) is still being listed.
        function test_missing_folder_lists_empty() {
            const win = openPicker("file", "(*.csv)", pickerRoot + "/no such folder", "missing")
            // By the time a listing of home started after the picker's has
            // ended, the picker's has ended too and its rows have come.
            const probe = createTemporaryObject(homeListing, root)
            tryCompare(probe, "status", FolderListModel.Ready)
            const list = findChild(win.contentItem, "fileList")
            tryCompare(list, "count", 0)
            tryVerify(() => texts(win.contentItem).indexOf("此文件夹为空") >= 0)
            compare(win.pathText, pickerRoot + "/no such folder")
        }

        function test_quick_access_data() {
            const desktop = String(Platform.StandardPaths.standardLocations(Platform.StandardPaths.DesktopLocation)[0])
            return [{
                    "tag": "数据盘",
                    "entry": "dataEntry",
                    "url": "file:///data/usershare"
                }, {
                    "tag": "桌面",
                    "entry": "desktopEntry",
                    "url": desktop
                }]
        }

        function test_quick_access(data) {
            const win = openPicker("file", "(*.csv)", pickerRoot)
            mouseClick(findChild(win.contentItem, data.entry))
            compare(win.navHistory[win.navIndex], data.url)
            compare(win.navHistory[win.navIndex - 1], "file://" + pickerRoot)
        }

        function test_multi_select_data() {
            // Rows under "(*.csv)": four folders, then 100%.csv (4), a.b.csv (5),
            // h#a.csv (6), x y.csv (7), 报表.csv (8).
            return [{
                    "tag": "ctrl adds in click order",
                    "clicks": [[5, 0], [7, Qt.ControlModifier], [6, Qt.ControlModifier]],
                    "chosen": ["a.b.csv", "x y.csv", "h#a.csv"]
                }, {
                    "tag": "ctrl removes",
                    "clicks": [[5, 0], [7, Qt.ControlModifier], [6, Qt.ControlModifier], [5, Qt.ControlModifier]],
                    "chosen": ["x y.csv", "h#a.csv"]
                }, {
                    "tag": "shift takes the range in row order",
                    "clicks": [[7, 0], [4, Qt.ShiftModifier]],
                    "chosen": ["100%.csv", "a.b.csv", "h#a.csv", "x y.csv"]
                }, {
                    "tag": "shift keeps the anchor",
                    "clicks": [[5, 0], [8, Qt.ShiftModifier], [4, Qt.ShiftModifier]],
                    "chosen": ["100%.csv", "a.b.csv"]
                }, {
                    "tag": "shift without anchor selects one",
                    "clicks": [[6, Qt.ShiftModifier]],
                    "chosen": ["h#a.csv"]
                }, {
                    "tag": "plain click replaces",
                    "clicks": [[5, 0], [6, Qt.ControlModifier], [8, 0]],
                    "chosen": ["报表.csv"]
                }]
        }

        function test_multi_select(data) {
            const win = openPicker("files", "(*.csv)", pickerRoot)
            const list = findChild(win.contentItem, "fileList")
            for (const [row, modifiers] of data.clicks) {
                tryVerify(() => list.itemAtIndex(row) !== null)
                mouseClick(list.itemAtIndex(row), 20, 17, Qt.LeftButton, modifiers)
            }
            const count = findChild(win.contentItem, "countText")
            verify(count.visible)
            compare(count.text, "已选 " + data.chosen.length + " 个")
            mouseClick(button(win, "okButton"))
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], data.chosen.map(n => pickerRoot + "/" + n).join("\n"))
            // Confirming clears the selection for the next opening.
            compare(win.selCount, 0)
            compare(win.lastClickedIdx, -1)
        }

        function test_entering_a_folder_clears_the_selection() {
            const win = openPicker("files", "(*.csv)", pickerRoot)
            mouseClick(rowOf(win, "a.b.csv"))
            mouseClick(rowOf(win, "x y.csv"), 20, 17, Qt.LeftButton, Qt.ControlModifier)
            verify(button(win, "okButton").enabled)
            mouseClick(rowOf(win, "sub dir"))
            waitForListing(win)
            verify(!findChild(win.contentItem, "countText").visible)
            verify(!button(win, "okButton").enabled)
        }

        function test_folder_first_opening() {
            const win = openPicker("dir")
            const home = String(Platform.StandardPaths.standardLocations(Platform.StandardPaths.HomeLocation)[0])
            verify(button(win, "okButton").enabled)
            mouseClick(button(win, "okButton"))
            compare(spy.signalArguments[0][0], decodeURIComponent(home.substring("file://".length)))
        }

        function test_folder_single_click_selects_without_entering() {
            const win = openPicker("dir", undefined, pickerRoot)
            mouseClick(rowOf(win, "sub dir"))
            compare(win.pathText, pickerRoot)
            mouseClick(button(win, "okButton"))
            compare(spy.signalArguments[0][0], pickerRoot + "/sub dir")
            // The folder picker keeps its selection for the next opening.
            compare(win.selFolderUrl, "file://" + pickerRoot + "/sub dir")
        }

        function test_folder_double_click_enters() {
            const win = openPicker("dir", undefined, pickerRoot)
            mouseDoubleClickSequence(rowOf(win, "中文目录"))
            waitForListing(win, "empty")
            compare(win.pathText, pickerRoot + "/中文目录")
            verify(texts(win.contentItem).indexOf("此文件夹内没有子文件夹") >= 0)
            mouseClick(button(win, "okButton"))
            compare(spy.signalArguments[0][0], pickerRoot + "/中文目录")
        }

        function test_typed_missing_folder_is_selected() {
            const win = openPicker("dir", undefined, pickerRoot + "/gone 100%", "missing")
            mouseClick(button(win, "okButton"))
            compare(spy.signalArguments[0][0], pickerRoot + "/gone 100%")
        }

        function test_cancel_and_close_data() {
            return [{
                    "tag": "cancel clears",
                    "close": false,
                    "kept": false
                }, {
                    "tag": "window close keeps",
                    "close": true,
                    "kept": true
                }]
        }

        function test_cancel_and_close(data) {
            const win = openPicker("file", "(*.csv)", pickerRoot)
            mouseClick(rowOf(win, "a.b.csv"))
            if (data.close)
                win.close()
            else
                mouseClick(button(win, "cancelButton"))
            compare(win.visible, false)
            compare(spy.count, 0)
            mouseClick(spy.target)
            tryCompare(win, "visible", true)
            compare(button(win, "okButton").enabled, data.kept)
            compare(win.selFileName, data.kept ? "a.b.csv" : "")
        }
    }
}
