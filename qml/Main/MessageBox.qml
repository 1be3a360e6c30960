import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Components

// The blocking message and, with its button hidden, the busy notice.
DialogWindow {
    id: window
    property string message: ""
    // The height that shows the whole text: the margins, the heading, the gaps
    // around the text and the button row (none while the button is hidden).
    readonly property real fullHeight: 2 * window.margins + window.headingHeight
                                       + messageArea.Layout.topMargin + messageArea.Layout.bottomMargin
                                       + measure.implicitHeight + buttonRow.implicitHeight

    // Past the screen's free height the text scrolls, beside a scroll bar
    // that stays on show.
    readonly property bool scrolls: fullHeight > Screen.desktopAvailableHeight

    // 400 x 200 at least; the window grows with its text up to the screen's
    // free height, past which the text scrolls.
    width: 400
    height: Math.max(200, Math.min(Math.ceil(fullHeight), Screen.desktopAvailableHeight))
    heading: "信息提示"
    // No spacing of its own, so that a hidden button row takes no height.
    spacing: 0

    Flickable {
        id: messageArea
        objectName: "messageArea"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.topMargin: 20
        Layout.bottomMargin: 10
        contentWidth: width
        contentHeight: messageText.implicitHeight
        clip: true
        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            objectName: "messageScrollBar"
            policy: window.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        // The text laid out over the whole width, hidden: the height that
        // sizes the window, whether or not the scroll bar takes room.
        TextEdit {
            id: measure
            visible: false
            width: messageArea.width
            readOnly: true
            wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
            font: messageText.font
            text: window.message
        }

        TextArea {
            id: messageText
            objectName: "messageText"
            width: messageArea.width - (window.scrolls ? scrollBar.width + 4 : 0)
            height: implicitHeight
            padding: 0
            leftPadding: 0
            rightPadding: 0
            readOnly: true
            background: null
            wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
            font.pointSize: 11
            text: window.message
        }
    }

    OkButtonRow {
        id: buttonRow
    }
}
