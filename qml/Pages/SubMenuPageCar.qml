import QtQuick

// Sub-menu of the parking charge checks, which are still to come.
SubMenuPage {
    // Not a page: the content pane is cleared and stays empty.
    entries: [["敬请期待", "task", "qrc:/qml/Main/ProgressWindow.qml"]]

    onEntryClicked: target => backend.request_switch(target)

    Item {
        width: parent.width
        height: 100
    }

    Item {
        width: parent.width
        height: 40

        Image {
            anchors.centerIn: parent
            width: 24
            height: 24
            sourceSize: Qt.size(24, 24)
            source: "qrc:/qml/imgs/UpdateRotation.svg"
        }
    }

    Item {
        width: parent.width
        height: 40

        Text {
            anchors.centerIn: parent
            horizontalAlignment: Text.AlignHCenter
            text: "更多模块需求\n请与我们联系"
            font.pointSize: 10
            color: "#6a6a6a"
        }
    }
}
