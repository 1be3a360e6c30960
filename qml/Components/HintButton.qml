import QtQuick

// Window button of the frameless main window: minimise, maximise/restore or close.
Item {
    id: root

    property string iconPath: ""
    property string iconHoverPath: ""
    property string hoverColor: ""
    property string btnType: ""
    property QtObject window: null
    // Only this button's own clicks change it; restoring is left to the owner.
    property bool isMaximized: false

    signal customHintClicked

    implicitWidth: 30
    implicitHeight: 30

    function act() {
        if (btnType === "close") {
            // A close of the window, which is refused while a job runs.
            if (window)
                window.close()
            else
                Qt.quit()
        } else if (btnType === "min") {
            if (window)
                window.showMinimized()
        } else if (btnType === "max") {
            if (!window)
                return
            if (!isMaximized) {
                isMaximized = true
                window.showMaximized()
            } else {
                isMaximized = false
                customHintClicked()
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 5
        clip: true
        color: mouse.containsMouse && root.hoverColor !== "" ? root.hoverColor : "transparent"

        Image {
            anchors.centerIn: parent
            width: 20
            height: 20
            sourceSize: Qt.size(20, 20)
            fillMode: Image.PreserveAspectFit
            source: mouse.containsMouse && root.iconHoverPath !== "" ? root.iconHoverPath : root.iconPath
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onClicked: root.act()
    }
}
