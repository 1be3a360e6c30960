import QtQuick
import QtQuick.Controls.Basic

// Start page: the logo and one line of welcome, in the upper half.
Page {
    id: page

    background: null

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.height * 2 / 3.5
        spacing: 6

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80
            height: 80

            Image {
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: 60
                height: 60
                sourceSize: Qt.size(120, 120)
                fillMode: Image.PreserveAspectFit
                source: "qrc:/qml/imgs/logo.png"
            }
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "欢迎使用医院收费稽核系统"
            font.pointSize: 16
            color: "#6a6a6a"
        }
    }
}
