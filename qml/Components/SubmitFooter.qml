import QtQuick
import QtQuick.Layouts

// The foot of a function page: free room, then the centred "提交" button.
ColumnLayout {
    id: footer

    signal submitted

    Layout.fillWidth: true
    Layout.fillHeight: true
    spacing: 6

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
    }

    SubmitButton {
        objectName: "submitButton"
        Layout.alignment: Qt.AlignHCenter
        content: "提交"
        onCustomClicked: footer.submitted()
    }
}
