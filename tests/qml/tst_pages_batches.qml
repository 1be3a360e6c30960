import QtQuick
import QtQuick.Controls.Basic
import QtTest
import "warnings.js" as Warnings

// The pages "批量重复收费", "批量超限收费" and "耗材/药品分析" against the stub
// backend: the values they send, and which paths count as picked.
Item {
    id: root
    width: 1000
    height: 600

    TestCase {
        name: "BatchPages"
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

        function submit(slot) {
            mouseClick(item("submitButton"))
            compare(backend.calls[backend.calls.length - 1], slot)
            return backend.callArgs[backend.callArgs.length - 1]
        }

        function test_batch_pages_send_both_fields_data() {
            return [{
                        "tag": "duplicate",
                        "page": "MainHptMultiDupWindow",
                        "slot": "hpt_multi_dup"
                    }, {
                        "tag": "over-limit",
                        "page": "MainHptMultiMoreWindow",
                        "slot": "hpt_multi_more"
                    }]
        }

        function test_batch_pages_send_both_fields(data) {
            open(data.page)
            compare(submit(data.slot), {
                        "dataFile": "",
                        "stdFile": ""
                    })
            compare(item("dataPicker").fileType, "parquet(*.parquet)")
            compare(item("stdPicker").fileType, "xlsx(*.xlsx)")
            item("dataPicker").selectFile("/p/数据/住院.parquet")
            item("stdPicker").selectFile("/p/规则.xlsx")
            compare(submit(data.slot), {
                        "dataFile": "/p/数据/住院.parquet",
                        "stdFile": "/p/规则.xlsx"
                    })
            // The fields may be typed into: their text is sent.
            item("stdField").text = "/typed.xlsx"
            compare(submit(data.slot).stdFile, "/typed.xlsx")
            // Picking asks the backend for no list.
            compare(backend.calls.indexOf("get_rows"), -1)
        }

        function test_analysis_sends_the_picked_consumables_set_and_the_list() {
            open("MainHptMtlWindow")
            compare(submit("hpt_mtl"), {
                        "dataMtl": "",
                        "dataFiles": ""
                    })
            item("dataField").text = "/typed/耗材.parquet"
            compare(submit("hpt_mtl").dataMtl, "")
            item("dataPicker").selectFile("/p/数据/耗材.parquet")
            compare(backend.calls.indexOf("get_rows") >= 0, true)
            compare(item("dataField").text, "/p/数据/耗材.parquet")
            item("dataField").text = "/typed/again.parquet"
            compare(submit("hpt_mtl").dataMtl, "/p/数据/耗材.parquet")

            // A second pick replaces the lines of the first.
            const picker = item("chargePicker")
            compare(picker.fileType, "parquet(*.parquet)")
            picker.selectFiles("/p/数据/a.parquet\n/p/数据/b.parquet\n/p/数据/c.parquet")
            compare(item("chargeArea").text, "/p/数据/a.parquet\n/p/数据/b.parquet\n/p/数据/c.parquet")
            picker.selectFiles("/p/数据/d.parquet\n/p/数据/e.parquet")
            compare(submit("hpt_mtl").dataFiles, "/p/数据/d.parquet\n/p/数据/e.parquet")
            // The list's frame; the text area in it scrolls.
            compare(item("chargeAreaFrame").height, 100)
        }
    }
}
