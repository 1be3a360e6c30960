import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Components

// The contact window: the support engineer's QR code and the ways to reach
// support. The address is a build setting that the program sets.
DialogWindow {
    id: window
    property string supportEmail: ""

    width: 450
    height: 350
    heading: "联系我们"

    HorizontalLine {
        Layout.fillWidth: true
        borderColor: "#000000"
    }

    Item { Layout.preferredHeight: 5 }

    RowLayout {
        id: panes
        Layout.fillWidth: true
        Layout.preferredHeight: 150
        spacing: 0

        // The same gap on both sides of the divider.
        ColumnLayout {
            Layout.preferredWidth: (panes.width - 1) / 2 - 10
            Layout.fillHeight: true
            Layout.rightMargin: 10
            spacing: 0
            Title2 { content: "微信咨询" }
            Title3 { content: "扫描二维码添加工程师微信" }
            Image {
                objectName: "qrImage"
                Layout.preferredWidth: 80
                Layout.preferredHeight: 80
                Layout.alignment: Qt.AlignHCenter
                fillMode: Image.PreserveAspectFit
                source: "qrc:/qml/imgs/QR.jpg"
            }
            Item { Layout.fillHeight: true }
        }

        VerticalLine {
            Layout.preferredWidth: 1
            Layout.preferredHeight: panes.height - 38
            Layout.alignment: Qt.AlignTop
        }

        ColumnLayout {
            Layout.preferredWidth: (panes.width - 1) / 2 - 10
            Layout.fillHeight: true
            Layout.leftMargin: 10
            spacing: 0
            Title2 { content: "联系方式" }
            Title3 { content: "选择以下方式和我们联系" }
            Title2 { content: "电子邮箱" }
            Title3 {
                objectName: "emailText"
                content: window.supportEmail
            }
            Title2 { content: "工作时间" }
            Title3 { content: "周一至周五" }
            Title3 { content: "8:30-12:00 14:00-18:00" }
            Item { Layout.fillHeight: true }
        }
    }

    Item { Layout.fillHeight: true }

    OkButtonRow {}
}
