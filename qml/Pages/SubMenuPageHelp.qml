import QtQuick

// Help sub-menu: each entry calls a help slot of the backend and switches no page.
SubMenuPage {
    selectsOnClick: true
    entries: [
        ["关于软件", "CheckboxChecked24Filled", "show_info"],
        ["使用手册", "BaselineBook", "manual"],
        ["演示教程", "VideoFill", "video"],
        ["联系我们", "BxsMessageDetail", "contact"]
    ]

    function run(slot) {
        if (slot === "show_info")
            backend.show_info()
        else if (slot === "manual")
            backend.manual()
        else if (slot === "video")
            backend.video()
        else if (slot === "contact")
            backend.contact()
    }

    onEntryClicked: slot => run(slot)
}
