import QtQuick
import QtQuick.Controls.Basic
import QtTest
import "warnings.js" as Warnings

// The check pages "提高标准", "重复收费", "超限收费" and "检查总结" against the
// stub backend: the values they send before and after a data set is picked,
// the multi-select popup, the unit boxes and the limit buttons.
Item {
    id: root
    width: 1000
    height: 600

    TestCase {
        name: "CheckPages"
        when: windowShown

        readonly property var codes: [" ", "A01", "A02", "A03", "A04", "A05", "A06", "A07", "A08", "A09", "A10", "A11"]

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

        function pickData(path) {
            item("dataPicker").selectFile(path)
            waitForRendering(page)
        }

        function choose(name, entry) {
            const box = item(name)
            mouseClick(box)
            tryCompare(box.popup, "opened", true)
            const list = box.popup.contentItem
            const index = box.model.indexOf(entry)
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

        // Opens the popup of "次项编码", ticks the rows in the order given and
        // leaves with "确定" or "取消".
        function chooseOthers(positions, confirm) {
            mouseClick(item("otherCodeField"))
            const popup = item("otherCodePopup")
            tryCompare(popup, "opened", true)
            const list = findChild(popup.contentItem, "popupList")
            for (const p of positions) {
                list.positionViewAtIndex(p, ListView.Contain)
                // The popup and the rows take their places when the window renders.
                waitForRendering(list)
                mouseClick(list.itemAtIndex(p))
            }
            mouseClick(findChild(popup.contentItem, confirm ? "popupOk" : "popupCancel"))
            tryCompare(popup, "visible", false)
        }

        function test_higher_price() {
            open("MainHptHstdWindow")
            compare(submit("hpt_hstd"), {
                        "dataFile": "",
                        "stdFile": "",
                        "code": ""
                    })
            backend.setList("get_rows", codes)
            pickData("/p/数据/收费.parquet")
            item("stdPicker").selectFile("/p/数据/标准.parquet")
            compare(backend.calls.slice(0, 2), ["hpt_hstd", "get_rows"])
            compare(backend.callArgs[1], "/p/数据/收费.parquet")
            compare(submit("hpt_hstd"), {
                        "dataFile": "/p/数据/收费.parquet",
                        "stdFile": "/p/数据/标准.parquet",
                        "code": " "
                    })
            choose("codeBox", "A03")
            compare(submit("hpt_hstd").code, "A03")
            // Only one get_rows: the standard price set fills no list.
            compare(backend.calls.filter(c => c === "get_rows").length, 1)
        }

        function test_duplicate_main_code_follows_the_list() {
            open("MainHptDupWindow")
            compare(submit("hpt_dup"), {
                        "dataFile": "",
                        "mainCode": "",
                        "otherCode": [],
                        "check": -1
                    })
            backend.setList("get_rows", codes)
            pickData("/p/数据/收费.parquet")
            compare(submit("hpt_dup").mainCode, " ")
            choose("mainCodeBox", "A05")
            compare(submit("hpt_dup").mainCode, "A05")
            pickData("/p/数据/其他.parquet")
            compare(submit("hpt_dup").mainCode, " ")
            backend.setList("get_rows", [])
            pickData("/p/数据/未转换.parquet")
            compare(submit("hpt_dup").mainCode, "")
        }

        function test_duplicate_other_codes_data() {
            return [{
                    "tag": "list order whatever the click order",
                    "rounds": [[[10, 2], true]],
                    "want": ["A02", "A10"],
                    "field": "A02 A10"
                }, {
                    "tag": "a second click unticks",
                    "rounds": [[[3, 4, 3], true]],
                    "want": ["A04"],
                    "field": "A04"
                }, {
                    "tag": "the blank first row is a code",
                    "rounds": [[[0, 1], true]],
                    "want": [" ", "A01"],
                    "field": "  A01"
                }, {
                    "tag": "cancel after a confirm leaves nothing",
                    "rounds": [[[1, 2], true], [[5], false]],
                    "want": [],
                    "field": ""
                }, {
                    "tag": "a new opening starts unticked",
                    "rounds": [[[1, 2], true], [[11], true]],
                    "want": ["A11"],
                    "field": "A11"
                }]
        }

        function test_duplicate_other_codes(data) {
            open("MainHptDupWindow")
            backend.setList("get_rows", codes)
            pickData("/p/数据/收费.parquet")
            for (const round of data.rounds)
                chooseOthers(round[0], round[1])
            compare(submit("hpt_dup").otherCode, data.want)
            compare(item("otherCodeField").text, data.field)
        }

        function test_duplicate_popup_lists_every_entry_and_leaves_the_main_list() {
            open("MainHptDupWindow")
            backend.setList("get_rows", codes)
            pickData("/p/数据/收费.parquet")
            choose("mainCodeBox", "A07")
            mouseClick(item("otherCodeField"))
            const popup = item("otherCodePopup")
            tryCompare(popup, "opened", true)
            const list = findChild(popup.contentItem, "popupList")
            compare(list.count, codes.length)
            compare(list.height, 200)
            compare(popup.width, item("otherCodeField").width)
            keyClick(Qt.Key_Escape)
            tryCompare(popup, "visible", false)
            compare(item("mainCodeBox").displayText, "A07")
            compare(submit("hpt_dup").mainCode, "A07")
        }

        function test_duplicate_time_unit_data() {
            return [{
                    "tag": "none",
                    "clicks": [],
                    "check": -1
                }, {
                    "tag": "按时计算 after 按天计算",
                    "clicks": [0, 1],
                    "check": 1
                }, {
                    "tag": "按秒计算",
                    "clicks": [3],
                    "check": 3
                }, {
                    "tag": "the ticked box clicked again",
                    "clicks": [2, 2],
                    "check": -1
                }]
        }

        function test_duplicate_time_unit(data) {
            open("MainHptDupWindow")
            for (const c of data.clicks)
                mouseClick(item("unit" + c))
            compare(submit("hpt_dup").check, data.check)
            let ticked = 0
            for (let i = 0; i < 4; ++i)
                ticked += item("unit" + i).checked ? 1 : 0
            compare(ticked, data.check < 0 ? 0 : 1)
        }

        function test_duplicate_a_new_pick_keeps_codes_and_unit() {
            open("MainHptDupWindow")
            backend.setList("get_rows", codes)
            pickData("/p/数据/收费.parquet")
            chooseOthers([1], true)
            mouseClick(item("unit0"))
            pickData("/p/数据/其他.parquet")
            const args = submit("hpt_dup")
            compare(args.otherCode, ["A01"])
            compare(args.check, 0)
            compare(args.dataFile, "/p/数据/其他.parquet")
        }

        function test_over_limit() {
            open("MainHptMoreWindow")
            compare(submit("hpt_more"), {
                        "dataFile": "",
                        "code": "",
                        "timeMask": " ",
                        "cat": " ",
                        "limit": ""
                    })
            compare(item("unitBox").model, [" ", "完整期间", "天", "时", "分", "秒"])
            compare(item("categoryBox").model, [" ", "收费金额", "收费数量", "阶梯收费"])
            backend.setList("get_rows", codes)
            pickData("/p/数据/收费.parquet")
            choose("codeBox", "A02")
            choose("unitBox", "完整期间")
            choose("categoryBox", "阶梯收费")
            compare(submit("hpt_more"), {
                        "dataFile": "/p/数据/收费.parquet",
                        "code": "A02",
                        "timeMask": "完整期间",
                        "cat": "阶梯收费",
                        "limit": ""
                    })
        }

        function test_limit_words_go_to_the_cursor_data() {
            return [{
                    "tag": "at the end",
                    "text": "10*",
                    "cursor": 3,
                    "button": "stayDaysButton",
                    "want": "10*住院天数",
                    "after": 7
                }, {
                    "tag": "in the middle",
                    "text": "()/24",
                    "cursor": 1,
                    "button": "stayHoursButton",
                    "want": "(住院时数)/24",
                    "after": 5
                }, {
                    "tag": "empty field",
                    "text": "",
                    "cursor": 0,
                    "button": "stayDaysButton",
                    "want": "住院天数",
                    "after": 4
                }]
        }

        function test_limit_words_go_to_the_cursor(data) {
            open("MainHptMoreWindow")
            const field = item("limitField")
            field.text = data.text
            field.forceActiveFocus()
            field.cursorPosition = data.cursor
            mouseClick(item(data.button))
            compare(field.text, data.want)
            compare(field.cursorPosition, data.after)
            compare(submit("hpt_more").limit, data.want)
        }

        function test_summary_sends_only_the_picked_folder() {
            open("MainHptSumWindow")
            const field = item("folderField")
            field.text = "/typed/项目"
            compare(submit("hpt_sum"), {
                        "folderPath": ""
                    })
            item("folderPicker").selectFolder("/picked/项目 一")
            compare(field.text, "/picked/项目 一")
            field.text = "/typed/again"
            compare(submit("hpt_sum"), {
                        "folderPath": "/picked/项目 一"
                    })
        }
    }
}
