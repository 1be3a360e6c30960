import QtQuick
import QtQuick.Controls.Basic
import QtTest
import "warnings.js" as Warnings

// The conversion page "数据转换" against the stub backend: what it sends for
// untouched, blank and chosen mappings, on which tab, after which pick.
Item {
    id: root
    width: 1000
    height: 600

    TestCase {
        name: "ConversionPage"
        when: windowShown

        readonly property var chargeColumns: ["患者编码", "患者姓名", "患者性别", "患者年龄", "项目编码", "项目名称", "收费单价",
            "收费数量", "收费金额", "收费时间", "收费科室", "入院时间", "出院时间"]
        readonly property var consumablesColumns: ["项目编码", "项目名称", "出库时间", "项目进价", "收费单价", "收费数量",
            "收费金额"]
        readonly property var standardColumns: ["项目编码", "项目名称", "价格标准"]

        property var page: null

        function init() {
            failOnWarning(Warnings.anyButQtClockNoise)
            backend.reset()
            const component = Qt.createComponent("qrc:/qml/Pages/MainHptPreWindow.qml")
            compare(component.status, Component.Ready, component.errorString())
            page = createTemporaryObject(component, root, {
                                             "width": root.width,
                                             "height": root.height
                                         })
            verify(page !== null)
            waitForRendering(page)
        }

        function item(name) {
            const found = findChild(page, name)
            verify(found !== null, name)
            return found
        }

        function pick(path) {
            item("sourcePicker").selectFile(path)
            waitForRendering(page)
        }

        function showTab(name) {
            mouseClick(item(name))
            waitForRendering(page)
        }

        // A real choice in the popup, on the mapping page on show.
        function choose(column, entry) {
            const stack = item("mappingStack")
            const box = findChild(stack.children[stack.currentIndex], "map_" + column)
            verify(box !== null, column)
            verify(box.visible && box.width > 0, column + " is on show")
            mouseClick(box)
            tryCompare(box.popup, "opened", true)
            const list = box.popup.contentItem
            const index = box.model.indexOf(entry)
            verify(index >= 0, entry)
            list.positionViewAtIndex(index, ListView.Contain)
            waitForRendering(list)
            mouseClick(list.itemAtIndex(index))
            tryCompare(box.popup, "visible", false)
            compare(box.displayText, entry)
        }

        function submit() {
            mouseClick(item("submitButton"))
            compare(backend.calls[backend.calls.length - 1], "hpt_pre")
            return backend.callArgs[backend.callArgs.length - 1]
        }

        function allValues(columns, value) {
            const map = {}
            for (const c of columns)
                map[c] = value
            return map
        }

        function test_submit_at_once_sends_empty_mappings() {
            const args = submit()
            compare(Object.keys(args).sort(), ["dict0", "dict1", "dict2", "filePath", "stackbtn"])
            compare(args.filePath, "")
            compare(args.stackbtn, 0)
            compare(args.dict0, allValues(chargeColumns, ""))
            compare(args.dict1, allValues(consumablesColumns, ""))
            compare(args.dict2, allValues(standardColumns, ""))
        }

        function test_a_pick_fills_every_tab_and_leaves_the_mappings_unset() {
            backend.setList("get_cols", [" ", "姓名", "编码"])
            pick("/data/源 数据#1.csv")
            compare(backend.calls, ["get_cols"])
            compare(backend.callArgs, ["/data/源 数据#1.csv"])
            compare(item("sourceField").text, "/data/源 数据#1.csv")
            for (const page of ["stackPage1", "stackPage2", "stackPage3"])
                compare(item(page).model, [" ", "姓名", "编码"])
            choose("患者姓名", "姓名")
            choose("项目编码", " ")
            const args = submit()
            const want = allValues(chargeColumns, "")
            want["患者姓名"] = "姓名"
            want["项目编码"] = " "
            compare(args.dict0, want)
            compare(args.filePath, "/data/源 数据#1.csv")
        }

        function test_a_second_pick_clears_every_tab() {
            backend.setList("get_cols", [" ", "a", "b"])
            pick("/x/one.csv")
            choose("收费金额", "a")
            showTab("tabConsumables")
            choose("出库时间", "b")
            showTab("tabStandard")
            choose("价格标准", "a")
            backend.setList("get_cols", [" ", "c"])
            pick("/x/two.xlsx")
            const args = submit()
            compare(args.stackbtn, 2)
            compare(args.dict0, allValues(chargeColumns, ""))
            compare(args.dict1, allValues(consumablesColumns, ""))
            compare(args.dict2, allValues(standardColumns, ""))
            // Also a column that was not chosen before stays unset after the new list.
            choose("项目名称", "c")
            compare(submit().dict2["项目名称"], "c")
        }

        function test_a_header_that_cannot_be_read_empties_the_lists() {
            backend.setList("get_cols", [" ", "a"])
            pick("/x/one.csv")
            choose("项目编码", "a")
            backend.setList("get_cols", [])
            pick("/x/broken.csv")
            compare(item("stackPage1").model, [])
            compare(submit().dict0, allValues(chargeColumns, ""))
        }

        function test_a_typed_path_keeps_the_lists() {
            backend.setList("get_cols", [" ", "a"])
            pick("/x/one.csv")
            choose("收费单价", "a")
            const field = item("sourceField")
            field.selectAll()
            field.forceActiveFocus()
            keyClick(Qt.Key_Delete)
            for (const ch of "/y/typed.csv")
                keyClick(ch)
            const args = submit()
            compare(args.filePath, "/y/typed.csv")
            compare(args.dict0["收费单价"], "a")
            compare(item("stackPage1").model, [" ", "a"])
            compare(backend.calls.filter(c => c === "get_cols").length, 1)
        }

        function test_each_tab_keeps_its_choices_and_one_column_may_serve_twice() {
            backend.setList("get_cols", [" ", "金额", "编码"])
            pick("/x/one.csv")
            showTab("tabConsumables")
            compare(submit().stackbtn, 1)
            choose("收费单价", "金额")
            choose("收费金额", "金额")
            showTab("tabCharge")
            compare(submit().stackbtn, 0)
            choose("项目编码", "编码")
            showTab("tabConsumables")
            const args = submit()
            compare(args.stackbtn, 1)
            compare(args.dict1["收费单价"], "金额")
            compare(args.dict1["收费金额"], "金额")
            compare(args.dict0["项目编码"], "编码")
        }
    }
}
