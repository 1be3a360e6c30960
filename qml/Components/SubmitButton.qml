import QtQuick

// The "提交" button of the function pages; an outline button with an 11 pt label.
ButtonNormal {
    property string btnType: ""

    implicitWidth: 80
    fontSize: 11
}
