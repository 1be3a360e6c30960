import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Components

// "耗材/药品分析": the consumables and drug analysis.
Page {
    id: page

    // The request that "提交" sends; the page's fields write into it.
    property var args: ({})

    background: null

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: 70
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            spacing: 10

            Image {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                sourceSize: Qt.size(20, 20)
                fillMode: Image.PreserveAspectFit
                source: "qrc:/qml/imgs/Beaker24Filled_black.svg"
            }

            Text {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: "耗材/药品分析"
                font.pointSize: 12
                font.bold: true
            }
        }

        HorizontalLine {
            Layout.fillWidth: true
            borderColor: "#000000"
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        SubmitButton {
            objectName: "submitButton"
            Layout.alignment: Qt.AlignHCenter
            content: "提交"
            onCustomClicked: backend.hpt_mtl(page.args)
        }
    }
}
