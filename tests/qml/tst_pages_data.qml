import QtQuick
import QtQuick.Controls.Basic
import QtTest
import "warnings.js" as Warnings

// The pages "提取数据", "匹配原始数据" and "数据格式要求" against the stub
// backend: what they send before and after their choices, and the lists they
// ask for.
Item {
    id: root
    width: 1000
    height: 600

    TestCase {
        name: "DataPages"
        when: windowShown

        property var page: null

        function init() {
            failOnWarning(Warnings.anyButQtClockNoise)
            backend.reset()
        }

        function open(name) {
            const component = Qt.createComponent("qrc:/qml/Pages/" + name + ".qml")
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

        function choose(name, entry) {
            const box = item(name)
            mouseClick(box)
            tryCompare(box.popup, "opened", true)
            const list = box.popup.contentItem
            const index = box.find(entry)
            verify(index >= 0, entry)
            list.positionViewAtIndex(index, ListView.Contain)
            waitForRendering(list)
            mouseClick(list.itemAtIndex(index))
            tryCompare(box.popup, "visible", false)
        }

        function submit(slot) {
            mouseClick(item("submitButton"))
            compare(backend.calls[backend.calls.length - 1], slot)
            return backend.callArgs[backend.callArgs.length - 1]
        }

        function callsOf(slot) {
            const out = []
            for (let i = 0; i < backend.calls.length; ++i)
                if (backend.calls[i] === slot)
                    out.push(backend.callArgs[i])
            return out
        }

        function test_extraction_field_follows_the_kind() {
            open("MainHptGetWindow")
            compare(item("fieldBox").count, 0)
            compare(submit("hpt_get"), {
                        "dataFile": "",
                        "field": "",
                        "item": ""
                    })
            mouseClick(item("checkBox1"))
            compare(item("fieldBox").count, 4)
            compare(item("fieldBox").displayText, "")
            compare(submit("hpt_get").field, " ")
            // Before a data set is picked the lists come from the file "".
            choose("fieldBox", "患者姓名")
            compare(callsOf("get_items"), [{
                                               "filePath": "",
                                               "field": "患者姓名"
                                           }])
            compare(submit("hpt_get").field, "患者姓名")
            mouseClick(item("checkBox2"))
            verify(!item("checkBox1").checked)
            compare(item("fieldBox").count, 2)
            compare(item("fieldBox").displayText, "")
            compare(submit("hpt_get").field, " ")
        }

        // The same kind unticked and ticked again: the box shows nothing
        // and the page sends " "; the same field chosen again is sent and
        // fills the lists once more.
        function test_extraction_field_after_the_kind_is_ticked_again() {
            open("MainHptGetWindow")
            mouseClick(item("checkBox1"))
            choose("fieldBox", "项目名称")
            mouseClick(item("checkBox1"))
            verify(!item("checkBox1").checked)
            mouseClick(item("checkBox1"))
            verify(item("checkBox1").checked)
            compare(item("fieldBox").displayText, "")
            compare(submit("hpt_get").field, " ")
            choose("fieldBox", "项目名称")
            compare(item("fieldBox").displayText, "项目名称")
            compare(submit("hpt_get").field, "项目名称")
            compare(callsOf("get_items").length, 2)
        }

        function test_extraction_lists_come_from_the_picked_file() {
            open("MainHptGetWindow")
            item("dataPicker").selectFile("/p/数据/收费.parquet")
            item("dataField").text = "/p/数据/手输.parquet"
            mouseClick(item("checkBox1"))
            backend.setList("get_items", ["张三", "张四", "李四"])
            choose("fieldBox", "项目编码")
            // One call per choice of a field, for both lists.
            compare(callsOf("get_items"), [{
                                               "filePath": "/p/数据/收费.parquet",
                                               "field": "项目编码"
                                           }])
            compare(page.items, ["张三", "张四", "李四"])
            compare(page.filterItems, ["张三", "张四", "李四"])
            backend.setList("filter_rows", ["张三", "张四"])
            item("itemField").text = "张"
            compare(callsOf("filter_rows")[0], {
                        "allItems": ["张三", "张四", "李四"],
                        "keyWord": "张"
                    })
            compare(page.filterItems, ["张三", "张四"])
            // The popup opens under the field and a click on a row fills it.
            mouseClick(item("itemField"))
            const popup = item("searchPopup")
            tryCompare(popup, "opened", true)
            compare(popup.width, item("itemField").width)
            verify(popup.height >= 40 && popup.height <= 200)
            const list = findChild(popup.contentItem, "searchList") || popup.contentItem
            waitForRendering(list)
            mouseClick(list.itemAtIndex(1))
            compare(item("itemField").text, "张四")
            verify(popup.opened)
            keyClick(Qt.Key_Escape)
            tryCompare(popup, "visible", false)
            compare(submit("hpt_get"), {
                        "dataFile": "/p/数据/手输.parquet",
                        "field": "项目编码",
                        "item": "张四"
                    })
        }

        function test_match_back_sends_every_mapping() {
            open("MainHptMergeOriginWindow")
            compare(submit("hpt_merge_origin"), {
                        "originFile": "",
                        "detailFile": "",
                        "renameDict": {
                            "患者编码": "",
                            "项目编码": "",
                            "收费时间": ""
                        },
                        "saveFile": ""
                    })
            backend.setList("get_cols", [" ", "病人ID", "项目代码", "费用时间"])
            item("originPicker").selectFile("/p/原始.csv")
            compare(callsOf("get_cols"), ["/p/原始.csv"])
            item("detailPicker").selectFile("/p/检查结果/A_ _x.csv")
            item("savePicker").selectFile("/p/out.csv")
            choose("patientBox", "病人ID")
            choose("codeBox", " ")
            compare(submit("hpt_merge_origin"), {
                        "originFile": "/p/原始.csv",
                        "detailFile": "/p/检查结果/A_ _x.csv",
                        "renameDict": {
                            "患者编码": "病人ID",
                            "项目编码": " ",
                            "收费时间": ""
                        },
                        "saveFile": "/p/out.csv"
                    })
            // Another raw file clears the choices.
            item("originPicker").selectFile("/p/原始2.csv")
            compare(submit("hpt_merge_origin").renameDict, {
                        "患者编码": "",
                        "项目编码": "",
                        "收费时间": ""
                    })
        }

        function test_demand_sends_the_picked_folder_only() {
            open("MainHptDemandWindow")
            item("folderField").text = "/typed"
            compare(submit("hpt_demand"), {
                        "folderPath": ""
                    })
            item("folderPicker").selectFolder("/home/u/桌面")
            compare(submit("hpt_demand"), {
                        "folderPath": "/home/u/桌面"
                    })
        }
    }
}
