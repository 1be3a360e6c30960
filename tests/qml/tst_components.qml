import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import QtTest
import Components
import "warnings.js" as Warnings

// The basic controls of the Components module and the module files.
Item {
    id: root
    width: 600
    height: 500

    Component {
        id: comboComponent
        ComboboxNormal {
            x: 10
            y: 10
            width: 150
        }
    }

    Component {
        id: checkComponent
        Item {
            property alias day: day
            property alias hour: hour
            property alias group: group
            ButtonGroup {
                id: group
                exclusive: true
                buttons: [day, hour]
            }
            Column {
                y: 300
                CheckBoxNormal {
                    id: day
                    content: "按天计算"
                }
                CheckBoxNormal {
                    id: hour
                    content: "按时计算"
                }
            }
        }
    }

    Component {
        id: windowComponent
        Window {
            width: 300
            height: 200
            visible: true
        }
    }

    Component {
        id: hintComponent
        HintButton {
            x: 400
            y: 10
        }
    }

    Component {
        id: menuButtonComponent
        MainMenuButton {
            x: 10
            y: 200
            iconFolder: "qrc:/qml/imgs/"
        }
    }

    Component {
        id: subMenuButtonComponent
        Column {
            y: 250
            width: 200
            property alias button: button
            SubMenuButton {
                id: button
                iconFolder: "qrc:/qml/imgs/"
            }
        }
    }

    Component {
        id: dialogButtonsComponent
        Row {
            y: 400
            property alias yes: yes
            property alias no: no
            YesButton {
                id: yes
                objectName: "btnYes"
            }
            NoButton {
                id: no
                objectName: "btnNo"
            }
        }
    }

    SignalSpy {
        id: comboSpy
        signalName: "customCurrentTextChanged"
    }

    SignalSpy {
        id: hintSpy
        signalName: "customHintClicked"
    }

    TestCase {
        name: "Components"
        when: windowShown

        function init() {
            failOnWarning(Warnings.anyButQtClockNoise)
        }

        // Texts of every Text item below `item`, in tree order.
        function texts(item) {
            let found = []
            if (item.text !== undefined && item instanceof Text)
                found.push(item.text)
            for (let i = 0; i < item.children.length; ++i)
                found = found.concat(texts(item.children[i]))
            return found
        }

        function test_qmldir_data() {
            return [{
                    "tag": "Components",
                    "path": ":/qml/Components/qmldir",
                    "lines": ["module Components", "HintButton 1.0 HintButton.qml", "HorizontalLine 1.0 HorizontalLine.qml",
                        "MainMenuButton 1.0 MainMenuButton.qml", "SelectFileButton 1.0 SelectFileButton.qml",
                        "SelectDirButton 1.0 SelectDirButton.qml", "SelectSaveButton 1.0 SelectSaveButton.qml",
                        "SavePathSection 1.0 SavePathSection.qml",
                        "SelectFilesButton 1.0 SelectFilesButton.qml", "SubMenuButton 1.0 SubMenuButton.qml",
                        "SubmitButton 1.0 SubmitButton.qml", "YesButton 1.0 YesButton.qml", "NoButton 1.0 NoButton.qml",
                        "ButtonNormal 1.0 ButtonNormal.qml", "TabButtonNormal 1.0 TabButtonNormal.qml",
                        "TextFieldFile 1.0 TextFieldFile.qml", "TextAreaNormal 1.0 TextAreaNormal.qml",
                        "Title2 1.0 Title2.qml", "Title3 1.0 Title3.qml", "VerticalLine 1.0 VerticalLine.qml",
                        "ComboboxNormal 1.0 ComboboxNormal.qml", "CheckBoxNormal 1.0 CheckBoxNormal.qml",
                        "PageHeading 1.0 PageHeading.qml", "SectionHeading 1.0 SectionHeading.qml", "PathPickRow 1.0 PathPickRow.qml",
                        "NotesSection 1.0 NotesSection.qml", "SubmitFooter 1.0 SubmitFooter.qml",
                        "DialogButton 1.0 DialogButton.qml",
                        "DataPickSection 1.0 DataPickSection.qml",
                        "FilesPickSection 1.0 FilesPickSection.qml", "PathListArea 1.0 PathListArea.qml",
                        "MultiSelectPopup 1.0 MultiSelectPopup.qml"]
                }, {
                    "tag": "Main",
                    "path": ":/qml/Main/qmldir",
                    "lines": ["module Main", "Screen01 1.0 Screen01.qml", "MessageBox 1.0 MessageBox.qml",
                        "QueryWindow 1.0 QueryWindow.qml", "InfoWindow 1.0 InfoWindow.qml",
                        "ContactWindow 1.0 ContactWindow.qml", "DialogWindow 1.0 DialogWindow.qml",
                        "DialogButtonRow 1.0 DialogButtonRow.qml", "OkButtonRow 1.0 OkButtonRow.qml"]
                }, {
                    "tag": "Pages",
                    "path": ":/qml/Pages/qmldir",
                    "lines": ["module Pages", "SubMenuPageHpt 1.0 SubMenuPageHpt.qml", "SubMenuPageCar 1.0 SubMenuPageCar.qml",
                        "SubMenuPageHelp 1.0 SubMenuPageHelp.qml", "SubMenuPageTool 1.0 SubMenuPageTool.qml",
                        "ColumnMappingPage 1.0 ColumnMappingPage.qml", "BatchCheckPage 1.0 BatchCheckPage.qml",
                        "MainHptDupWindow 1.0 MainHptDupWindow.qml", "MainHptGetWindow 1.0 MainHptGetWindow.qml",
                        "MainHptHstdWindow 1.0 MainHptHstdWindow.qml", "MainHptMoreWindow 1.0 MainHptMoreWindow.qml",
                        "MainHptMtlWindow 1.0 MainHptMtlWindow.qml", "MainHptSumWindow 1.0 MainHptSumWindow.qml",
                        "MainHptDemandWindow 1.0 MainHptDemandWindow.qml",
                        "MainInitialWindow 1.0 MainInitialWindow.qml", "MainConcatWindow 1.0 MainConcatWindow.qml",
                        "SubMenuPage 1.0 SubMenuPage.qml", "FunctionPage 1.0 FunctionPage.qml"]
                }]
        }

        function test_qmldir(data) {
            compare(testSupport.text(data.path), data.lines.join("\n") + "\n")
        }

        // Both ways of reaching the module: by name (this file) and by folder URL.
        function test_folder_import() {
            const item = createTemporaryQmlObject(
                           'import QtQuick; import "qrc:/qml/Components"; Row { YesButton {} NoButton {} Title3 {} }', root)
            verify(item !== null)
            compare(item.children.length, 3)
        }

        function popupEntry(combo, index) {
            const list = combo.popup.contentItem
            tryVerify(() => list.itemAtIndex(index) !== null, 1000, "popup entry " + index)
            return list.itemAtIndex(index)
        }

        // Steps through the popup (the user) or through properties (the page).
        function runCombo(combo, step) {
            if (step.model !== undefined) {
                combo.model = step.model
            } else if (step.choose !== undefined) {
                mouseClick(combo)
                tryCompare(combo.popup, "opened", true)
                const entry = popupEntry(combo, step.choose)
                mouseClick(entry)
                tryCompare(combo.popup, "visible", false)
            } else if (step.index !== undefined) {
                combo.currentIndex = step.index
            } else if (step.text !== undefined) {
                combo.displayText = step.text
            } else if (step.clear) {
                combo.currentIndex = -1
                combo.displayText = ""
            }
        }

        function test_combo_data() {
            return [{
                    "tag": "a new list makes its first entry current",
                    "steps": [{
                            "model": [" ", "a", "b"]
                        }],
                    "index": 0,
                    "text": " ",
                    "signals": [" "]
                }, {
                    "tag": "a chosen text survives a new list",
                    "steps": [{
                            "model": [" ", "a", "b"]
                        }, {
                            "choose": 2
                        }, {
                            "model": [" ", "x"]
                        }],
                    "index": 0,
                    "text": "b",
                    "signals": [" ", "b", " "]
                }, {
                    "tag": "a cleared combo stays empty after a new list",
                    "steps": [{
                            "model": [" ", "a"]
                        }, {
                            "choose": 1
                        }, {
                            "clear": true
                        }, {
                            "model": [" ", "y", "z"]
                        }],
                    "index": 0,
                    "text": "",
                    "signals": [" ", "a", "", " "]
                }, {
                    "tag": "choosing the current entry changes nothing",
                    "steps": [{
                            "model": [" ", "a"]
                        }, {
                            "choose": 1
                        }, {
                            "choose": 1
                        }],
                    "index": 1,
                    "text": "a",
                    "signals": [" ", "a"]
                }, {
                    "tag": "an empty list gives no entry",
                    "steps": [{
                            "model": []
                        }],
                    "index": -1,
                    "text": "",
                    "signals": []
                }, {
                    "tag": "unassigned text follows the index the page sets",
                    "steps": [{
                            "model": ["p", "q"]
                        }, {
                            "index": 1
                        }],
                    "index": 1,
                    "text": "q",
                    "signals": ["p", "q"]
                }, {
                    "tag": "a text the page assigns stays",
                    "steps": [{
                            "model": ["p", "q"]
                        }, {
                            "text": "zz"
                        }, {
                            "index": 1
                        }, {
                            "model": ["r"]
                        }],
                    "index": 0,
                    "text": "zz",
                    "signals": ["p", "q", "r"]
                }, {
                    "tag": "a new list that keeps the index sends nothing",
                    "steps": [{
                            "model": ["p", "q"]
                        }, {
                            "model": ["r"]
                        }],
                    "index": 0,
                    "text": "r",
                    "signals": ["p"]
                }]
        }

        function test_combo(data) {
            const combo = createTemporaryObject(comboComponent, root)
            comboSpy.target = combo
            comboSpy.clear()
            for (const step of data.steps)
                runCombo(combo, step)
            compare(combo.currentIndex, data.index)
            compare(combo.displayText, data.text)
            compare(comboSpy.signalArguments.map(a => a[0]), data.signals)
        }

        function test_combo_created_with_a_list_data() {
            return [{
                    "tag": "first entry",
                    "props": {
                        "model": ["按天", "按时"]
                    },
                    "index": 0,
                    "text": "按天"
                }, {
                    "tag": "declared index",
                    "props": {
                        "model": ["按天", "按时", "按分"],
                        "currentIndex": 2
                    },
                    "index": 2,
                    "text": "按分"
                }]
        }

        function test_combo_created_with_a_list(data) {
            const combo = createTemporaryObject(comboComponent, root, data.props)
            compare(combo.currentIndex, data.index)
            compare(combo.displayText, data.text)
        }

        function test_combo_popup_height_data() {
            return [{
                    "tag": "30 entries scroll",
                    "entries": 30,
                    "capped": true
                }, {
                    "tag": "3 entries fit",
                    "entries": 3,
                    "capped": false
                }]
        }

        function test_combo_popup_height(data) {
            const combo = createTemporaryObject(comboComponent, root)
            combo.model = Array.from({
                                         "length": data.entries
                                     }, (v, i) => "条目" + i)
            mouseClick(combo)
            tryCompare(combo.popup, "opened", true)
            const list = combo.popup.contentItem
            const bar = list.ScrollBar.vertical
            if (data.capped) {
                compare(combo.popup.height, 200)
                compare(bar.policy, ScrollBar.AlwaysOn)
            } else {
                compare(combo.popup.height, list.contentHeight + combo.popup.topPadding + combo.popup.bottomPadding)
                verify(combo.popup.height < 200)
                compare(bar.policy, ScrollBar.AlwaysOff)
            }
            compare(combo.popup.y, combo.height + 2)
            combo.popup.close()
        }

        function test_combo_row_colours() {
            const combo = createTemporaryObject(comboComponent, root)
            combo.model = ["a", "b", "c"]
            mouseClick(combo)
            tryCompare(combo.popup, "opened", true)
            compare(popupEntry(combo, 0).background.color, Qt.color("#f5f5f5"))
            compare(popupEntry(combo, 1).background.color, Qt.color("#ffffff"))
            mouseMove(popupEntry(combo, 2))
            tryCompare(popupEntry(combo, 2).background, "color", Qt.color("#bdbebd"))
            combo.popup.close()
        }

        function test_check_box_data() {
            return [{
                    "tag": "one click ticks",
                    "clicks": ["day"],
                    "day": true,
                    "hour": false
                }, {
                    "tag": "two clicks untick",
                    "clicks": ["day", "day"],
                    "day": false,
                    "hour": false
                }, {
                    "tag": "ticking another box clears the first",
                    "clicks": ["day", "hour"],
                    "day": false,
                    "hour": true
                }, {
                    "tag": "a click on the label counts",
                    "clicks": ["hourLabel"],
                    "day": false,
                    "hour": true
                }]
        }

        function test_check_box(data) {
            const boxes = createTemporaryObject(checkComponent, root)
            for (const which of data.clicks) {
                if (which === "hourLabel")
                    mouseClick(boxes.hour, boxes.hour.width - 5, boxes.hour.height / 2)
                else
                    mouseClick(boxes[which])
            }
            compare(boxes.day.checked, data.day)
            compare(boxes.hour.checked, data.hour)
        }

        // The window-button cycle: maximise, hand back for restoring, maximise.
        function test_max_button_data() {
            return [{
                    "tag": "first click maximises",
                    "clicks": 1,
                    "maximized": true,
                    "restores": 0
                }, {
                    "tag": "second click asks the owner to restore",
                    "clicks": 2,
                    "maximized": false,
                    "restores": 1
                }, {
                    "tag": "third click maximises again",
                    "clicks": 3,
                    "maximized": true,
                    "restores": 1
                }]
        }

        function test_max_button(data) {
            const win = createTemporaryObject(windowComponent, null)
            const button = createTemporaryObject(hintComponent, root, {
                                                     "btnType": "max",
                                                     "window": win
                                                 })
            hintSpy.target = button
            hintSpy.clear()
            button.customHintClicked.connect(() => win.showNormal())
            for (let i = 0; i < data.clicks; ++i)
                mouseClick(button)
            compare(button.isMaximized, data.maximized)
            compare(hintSpy.count, data.restores)
            compare(win.visibility === Window.Maximized, data.maximized)
        }

        function test_min_button() {
            const win = createTemporaryObject(windowComponent, null)
            const button = createTemporaryObject(hintComponent, root, {
                                                     "btnType": "min",
                                                     "window": win
                                                 })
            mouseClick(button)
            compare(win.visibility, Window.Minimized)
        }

        function test_hint_button_without_window_data() {
            return [{
                    "tag": "min"
                }, {
                    "tag": "max"
                }]
        }

        function test_hint_button_without_window(data) {
            const button = createTemporaryObject(hintComponent, root, {
                                                     "btnType": data.tag
                                                 })
            hintSpy.target = button
            hintSpy.clear()
            mouseClick(button)
            mouseClick(button)
            compare(button.isMaximized, false)
            compare(hintSpy.count, 0)
        }

        function test_menu_icons_data() {
            return [{
                    "tag": "navigation entry selected",
                    "component": menuButtonComponent,
                    "checked": true,
                    "icon": "qrc:/qml/imgs/medicine_blue.svg"
                }, {
                    "tag": "navigation entry normal",
                    "component": menuButtonComponent,
                    "checked": false,
                    "icon": "qrc:/qml/imgs/medicine_black.svg"
                }, {
                    "tag": "sub-menu entry selected",
                    "component": subMenuButtonComponent,
                    "checked": true,
                    "icon": "qrc:/qml/imgs/medicine_blue.svg"
                }, {
                    "tag": "sub-menu entry normal",
                    "component": subMenuButtonComponent,
                    "checked": false,
                    "icon": "qrc:/qml/imgs/medicine_black.svg"
                }, {
                    "tag": "folder relative to the module",
                    "component": menuButtonComponent,
                    "folder": "../imgs/",
                    "checked": true,
                    "icon": "../imgs/medicine_blue.svg"
                }]
        }

        function images(item) {
            let found = item instanceof Image ? [item] : []
            for (let i = 0; i < item.children.length; ++i)
                found = found.concat(images(item.children[i]))
            return found
        }

        function test_menu_icons(data) {
            const made = createTemporaryObject(data.component, root)
            const button = made.button !== undefined ? made.button : made
            if (data.folder !== undefined)
                button.iconFolder = data.folder
            button.iconName = "medicine"
            button.buttonId = 7
            button.checked = data.checked
            compare(button.iconPath, data.icon)
            const icon = images(button)[0]
            tryCompare(icon, "status", Image.Ready)
            const spy = createTemporaryQmlObject('import QtTest; SignalSpy { signalName: "clicked" }', root)
            spy.target = button
            mouseClick(button)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], 7)
            // Selection belongs to the owner: a click does not change it.
            compare(button.checked, data.checked)
        }

        function test_dialog_buttons_data() {
            return [{
                    "tag": "confirm",
                    "button": "yes",
                    "label": "确 定",
                    "visible": true,
                    "clicks": 1
                }, {
                    "tag": "cancel",
                    "button": "no",
                    "label": "取 消",
                    "visible": true,
                    "clicks": 1
                }, {
                    "tag": "hidden confirm takes no click",
                    "button": "yes",
                    "label": "确 定",
                    "visible": false,
                    "clicks": 0
                }]
        }

        function test_dialog_buttons(data) {
            const row = createTemporaryObject(dialogButtonsComponent, root)
            const button = row[data.button]
            button.content = "ignored"
            compare(texts(button), [data.label])
            const spy = createTemporaryQmlObject('import QtTest; SignalSpy { signalName: "click" }', root)
            spy.target = button
            const x = button.x + button.width / 2
            button.visible = data.visible
            mouseClick(row, x, button.height / 2)
            compare(spy.count, data.clicks)
        }
    }
}
