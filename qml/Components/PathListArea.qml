import QtQuick
import QtQuick.Controls.Basic

// Paths, one per line, picked or typed, in a framed text area. Paths run
// wider and lists longer than the frame: the area scrolls both ways, with a
// bar beside the lines on each side that has more than it shows, and
// follows the cursor, so that every line can be read and edited.
Rectangle {
    id: frame

    property alias text: area.text
    // Object name of the text area, for the page's own use.
    property alias areaName: area.objectName

    // The size of the lines with the area's padding, and whether each bar is
    // needed: computed from the frame alone, as a bar taken by one side
    // narrows the other.
    readonly property real linesWidth: area.contentWidth + area.leftPadding + area.rightPadding
    readonly property real linesHeight: area.contentHeight + area.topPadding + area.bottomPadding
    readonly property real roomWidth: width - 2 * border.width
    readonly property real roomHeight: height - 2 * border.width
    readonly property bool wide: linesWidth > roomWidth || (linesHeight > roomHeight && linesWidth > roomWidth - vbar.width)
    readonly property bool tall: linesHeight > roomHeight || (linesWidth > roomWidth && linesHeight > roomHeight - hbar.height)

    implicitHeight: 100
    color: "transparent"
    border.width: 1
    border.color: "#a9a9a9"
    radius: 3

    Flickable {
        id: view

        // Scrolls the least that brings the rectangle (the cursor) into view.
        function ensureVisible(r) {
            if (contentX > r.x)
                contentX = r.x
            else if (contentX + width < r.x + r.width)
                contentX = r.x + r.width - width
            if (contentY > r.y)
                contentY = r.y
            else if (contentY + height < r.y + r.height)
                contentY = r.y + r.height - height
        }

        anchors.fill: parent
        anchors.margins: frame.border.width
        anchors.rightMargin: frame.border.width + (frame.tall ? vbar.width : 0)
        anchors.bottomMargin: frame.border.width + (frame.wide ? hbar.height : 0)
        clip: true
        contentWidth: area.width
        contentHeight: area.height
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.horizontal: ScrollBar {
            id: hbar
            objectName: "horizontalBar"
            parent: frame
            anchors.left: view.left
            anchors.right: view.right
            anchors.top: view.bottom
            policy: frame.wide ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        ScrollBar.vertical: ScrollBar {
            id: vbar
            objectName: "verticalBar"
            parent: frame
            anchors.top: view.top
            anchors.left: view.right
            anchors.bottom: view.bottom
            policy: frame.tall ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        // Sized here rather than by the text area's own attachment to a
        // flickable: that one resizes it in the middle of drawing a key
        // typed at the end of a line, and the character stays undrawn.
        TextAreaNormal {
            id: area
            width: Math.max(view.width, frame.linesWidth)
            height: Math.max(view.height, frame.linesHeight)
            background: null
            onCursorRectangleChanged: view.ensureVisible(cursorRectangle)
        }
    }
}
