import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import "warnings.js" as Warnings

// The real main window (qrc:/main.qml) against the stub backend: navigation,
// sub-menus, page switching, the start page and the window buttons.
Item {
    id: root
    width: 100
    height: 100

    TestCase {
        name: "MainScreen"
        when: windowShown

        property var win: null
        property var screen: null

        readonly property var hptEntries: ["数据转换", "提高标准", "重复收费", "批量重复收费", "超限收费", "批量超限收费",
            "耗材/药品分析", "检查总结", "提取数据", "数据格式要求", "匹配原始数据"]
        readonly property var toolEntries: ["数据纵向合并", "截取数据", "截取字段", "Access转CSV", "修改字段名"]
        readonly property var helpEntries: ["关于软件", "使用手册", "演示教程", "联系我们"]

        function init() {
            failOnWarning(Warnings.anyButQtClockNoise)
            backend.reset()
            const component = Qt.createComponent("qrc:/main.qml")
            compare(component.status, Component.Ready, component.errorString())
            win = createTemporaryObject(component, null)
            tryCompare(win, "visible", true)
            screen = findChild(win.contentItem, "mainScreen")
            verify(screen !== null)
            settle()
        }

        // Positioners and layouts place their children when the window
        // renders; clicks must wait for that.
        function settle() {
            waitForRendering(win.contentItem)
        }

        function subMenu() {
            return screen.subMenuView.currentItem
        }

        function contentPage() {
            return screen.contentView.currentItem
        }

        function entries(item) {
            let found = []
            if (item.btnContent !== undefined)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                found = found.concat(entries(item.children[i]))
            return found
        }

        function entry(label) {
            const all = entries(subMenu())
            const at = all.findIndex(e => e.btnContent === label)
            verify(at >= 0, label + " is in the sub-menu")
            return all[at]
        }

        function texts(item) {
            let found = []
            if (item instanceof Text)
                found.push(item.text)
            for (let i = 0; i < item.children.length; ++i)
                found = found.concat(texts(item.children[i]))
            return found
        }

        function nav(name) {
            return findChild(win.contentItem, name)
        }

        function clickNav(name) {
            mouseClick(nav(name))
            settle()
        }

        function lastCall() {
            return backend.calls[backend.calls.length - 1]
        }

        function test_start_state() {
            compare(nav("buttonHpt").iconPath, "qrc:/qml/imgs/medicine_blue.svg")
            compare(nav("buttonCar").iconPath, "qrc:/qml/imgs/car_black.svg")
            compare(nav("buttonTool").iconPath, "qrc:/qml/imgs/Tools_black.svg")
            compare(nav("buttonHelp").iconPath, "qrc:/qml/imgs/help_black.svg")
            const items = entries(subMenu())
            compare(items.map(e => e.btnContent), hptEntries)
            compare(items.filter(e => e.checked).length, 0)
            verify(String(contentPage()).startsWith("MainInitialWindow"), String(contentPage()))
            verify(texts(contentPage()).length === 1)
            verify(texts(win.contentItem).indexOf("功能导航") >= 0)
        }

        function test_navigation_data() {
            return [{
                    "tag": "停车收费检查",
                    "button": "buttonCar",
                    "icon": "car",
                    "entries": ["敬请期待"]
                }, {
                    "tag": "工具",
                    "button": "buttonTool",
                    "icon": "Tools",
                    "entries": toolEntries
                }, {
                    "tag": "帮助",
                    "button": "buttonHelp",
                    "icon": "help",
                    "entries": helpEntries
                }]
        }

        function test_navigation(data) {
            const start = contentPage()
            clickNav(data.button)
            compare(nav(data.button).iconPath, "qrc:/qml/imgs/" + data.icon + "_blue.svg")
            compare(nav("buttonHpt").iconPath, "qrc:/qml/imgs/medicine_black.svg")
            compare(entries(subMenu()).map(e => e.btnContent), data.entries)
            // Switching the sub-menu leaves the content pane alone.
            compare(contentPage(), start)
            compare(backend.calls.length, 0)
        }

        function test_pages_data() {
            const hpt = [["数据转换", "MainHptPreWindow", "数据转换"], ["提高标准", "MainHptHstdWindow", "提高标准"],
                         ["重复收费", "MainHptDupWindow", "重复收费"], ["批量重复收费", "MainHptMultiDupWindow", "批量重复收费"],
                         ["超限收费", "MainHptMoreWindow", "超限收费"], ["批量超限收费", "MainHptMultiMoreWindow", "批量超限收费"],
                         ["耗材/药品分析", "MainHptMtlWindow", "耗材/药品分析"], ["检查总结", "MainHptSumWindow", "检查总结"],
                         ["提取数据", "MainHptGetWindow", "提取数据"], ["数据格式要求", "MainHptDemandWindow", "数据格式要求"],
                         ["匹配原始数据", "MainHptMergeOriginWindow", "匹配原始数据"]]
            const tool = [["数据纵向合并", "MainConcatWindow", "数据纵向合并"], ["截取数据", "MainSelectDataWindow", "提取数据"],
                          ["截取字段", "MainSelectFieldWindow", "提取字段"], ["Access转CSV", "MainAccess2CSVWindow",
                                                                         "Access转CSV"], ["修改字段名",
                                                                                         "MainRenameFieldWindow", "修改字段名"]]
            return hpt.map(e => ({
                                     "tag": e[0],
                                     "menu": "buttonHpt",
                                     "entry": e[0],
                                     "page": e[1],
                                     "title": e[2]
                                 })).concat(tool.map(e => ({
                                                               "tag": e[0],
                                                               "menu": "buttonTool",
                                                               "entry": e[0],
                                                               "page": e[1],
                                                               "title": e[2]
                                                           })))
        }

        function test_pages(data) {
            if (data.menu !== "buttonHpt")
                clickNav(data.menu)
            const button = entry(data.entry)
            mouseClick(button)
            compare(lastCall(), "request_switch")
            compare(backend.callArgs[backend.callArgs.length - 1], "qrc:/qml/Pages/" + data.page + ".qml")
            const page = contentPage()
            verify(String(page).startsWith(data.page), String(page))
            compare(findChild(page, "pageTitle").text, data.title)
            compare(screen.contentView.depth, 1)
            // The entry is the sub-menu's selection: its icon alone is blue.
            verify(button.iconPath.endsWith("_blue.svg"))
            compare(entries(subMenu()).filter(e => e.checked), [button])
        }

        function test_submit_calls_the_page_slot() {
            // The page needs more room than the window has on the small test screen.
            win.width = 1248
            win.height = 648
            mouseClick(entry("重复收费"))
            settle()
            mouseClick(findChild(contentPage(), "submitButton"))
            compare(lastCall(), "hpt_dup")
        }

        function test_same_entry_twice_gives_a_fresh_page() {
            mouseClick(entry("重复收费"))
            const first = contentPage()
            findChild(first, "dataField").text = "/x.parquet"
            compare(first.args.dataFile, "/x.parquet")
            mouseClick(entry("重复收费"))
            const second = contentPage()
            verify(second !== first)
            compare(second.args.dataFile, "")
            compare(screen.contentView.depth, 1)
            compare(backend.calls, ["request_switch", "request_switch"])
        }

        function test_other_menu_and_back_keeps_the_page() {
            mouseClick(entry("重复收费"))
            const page = contentPage()
            clickNav("buttonTool")
            clickNav("buttonHpt")
            compare(contentPage(), page)
            compare(entries(subMenu()).filter(e => e.checked).length, 0)
        }

        // The parking entry names a top-level window: the pane is cleared and
        // nothing shows.
        function test_parking_entry_leaves_the_pane_empty() {
            const windows = testSupport.visibleWindowCount()
            clickNav("buttonCar")
            mouseClick(entry("敬请期待"))
            compare(backend.callArgs[backend.callArgs.length - 1], "qrc:/qml/Main/ProgressWindow.qml")
            compare(screen.contentView.depth, 0)
            compare(screen.currentPage, null)
            compare(testSupport.visibleWindowCount(), windows)
        }

        function test_unknown_page_leaves_the_pane_empty() {
            ignoreWarning(/MainNoSuchWindow\.qml/)
            backend.request_switch("qrc:/qml/Pages/MainNoSuchWindow.qml")
            compare(screen.contentView.depth, 0)
        }

        function test_help_entries_data() {
            return [["关于软件", "show_info"], ["使用手册", "manual"], ["演示教程", "video"], ["联系我们", "contact"]].map(
                        e => ({
                                  "tag": e[0],
                                  "entry": e[0],
                                  "slot": e[1]
                              }))
        }

        function test_help_entries(data) {
            const page = contentPage()
            clickNav("buttonHelp")
            const button = entry(data.entry)
            mouseClick(button)
            compare(backend.calls, [data.slot])
            compare(contentPage(), page)
            verify(button.checked)
        }

        function test_split_limits_data() {
            return [{
                    "tag": "not narrower than 160",
                    "drag": -120,
                    "width": 160
                }, {
                    "tag": "not wider than 250",
                    "drag": 300,
                    "width": 250
                }, {
                    "tag": "in between",
                    "drag": 40,
                    "width": 200
                }]
        }

        function test_split_limits(data) {
            const split = findChild(win.contentItem, "splitView")
            const pane = findChild(win.contentItem, "subMenuPane")
            compare(pane.width, 160)
            mouseDrag(split, pane.width + 1, split.height / 2, data.drag, 0)
            settle()
            compare(pane.width, data.width)
        }

        function test_max_twice_restores_the_start_geometry() {
            const start = Qt.rect(win.x, win.y, win.width, win.height)
            compare(start.width, Screen.width * 0.65)
            compare(start.height, Screen.height * 0.6)
            win.x = 3
            win.y = 4
            win.width = Screen.width * 0.55
            win.height = Screen.height * 0.52
            mouseClick(nav("buttonMax"))
            compare(win.visibility, Window.Maximized)
            mouseClick(nav("buttonMax"))
            compare(win.visibility, Window.Windowed)
            compare(Qt.rect(win.x, win.y, win.width, win.height), start)
            compare(start.x, (Screen.width - start.width) / 2)
            compare(start.y, (Screen.height - start.height) / 2)
        }

        function test_min_button() {
            mouseClick(nav("buttonMin"))
            compare(win.visibility, Window.Minimized)
        }
    }
}
