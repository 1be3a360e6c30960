import QtQuick
import QtQuick.Controls.Basic
import Components

// Sub-menu of the parking charge checks, which are still to come.
Page {
    id: page

    // The selected entry; none at creation.
    property int selectedId: 0

    background: null
    implicitWidth: 160
    implicitHeight: 350

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 10

        SubMenuButton {
            id: comingSoon
            buttonId: 1
            iconFolder: "qrc:/qml/imgs/"
            iconName: "task"
            btnContent: "敬请期待"
            checked: page.selectedId === comingSoon.buttonId
            // Not a page: the content pane is cleared and stays empty.
            onClicked: buttonID => {
                           page.selectedId = buttonID
                           backend.request_switch("qrc:/qml/Main/ProgressWindow.qml")
                       }
        }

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
}
