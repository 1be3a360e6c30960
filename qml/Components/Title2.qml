import QtQuick

// Section heading.
Item {
    id: root

    property string content: ""
    property int fontSize: 11

    implicitWidth: label.implicitWidth
    implicitHeight: 30

    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        text: root.content
        font.pointSize: root.fontSize
        font.bold: true
    }
}
