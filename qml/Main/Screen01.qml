import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Components

// Main screen: navigation bar, sub-menu pane and content pane, with the window
// buttons above the content pane.
Rectangle {
    id: root

    // Which navigation entry is selected (the medical checks at start).
    property int selectedId: 1
    // The window the buttons, moving and resizing act on.
    property QtObject app: null
    // The page shown in the content pane, when it was built by showPage.
    property Item currentPage: null

    readonly property alias subMenuView: stackView
    readonly property alias contentView: stackView2

    color: "#ffffff"
    border.width: 1
    border.color: "#eae9e9"
    radius: 5

    function startMove() {
        if (app)
            app.startSystemMove()
    }

    function startResize(edge) {
        if (app)
            app.startSystemResize(edge)
    }

    // Back to the start geometry: 0.65 by 0.6 of the screen, centred.
    function restoreGeometry() {
        if (!app)
            return
        app.showNormal()
        const w = Screen.width * 0.65, h = Screen.height * 0.6
        app.width = w
        app.height = h
        app.x = Screen.virtualX + (Screen.width - w) / 2
        app.y = Screen.virtualY + (Screen.height - h) / 2
    }

    function showSubMenu(buttonId, pageUrl) {
        selectedId = buttonId
        stackView.replace(null, pageUrl, {}, StackView.Immediate)
    }

    // Every switch builds the page anew. Something that is not a page (a
    // top-level window) is dropped unseen and leaves the pane empty.
    function showPage(pageUrl) {
        stackView2.clear(StackView.Immediate)
        if (currentPage) {
            currentPage.destroy()
            currentPage = null
        }
        const component = Qt.createComponent(pageUrl)
        if (component.status !== Component.Ready) {
            console.warn(component.errorString())
            return
        }
        const page = component.createObject(null, {
                                                "visible": false
                                            })
        if (page === null) {
            console.warn(component.errorString())
            return
        }
        if (!(page instanceof Item)) {
            page.destroy()
            return
        }
        currentPage = page
        stackView2.push(page, {}, StackView.Immediate)
        page.visible = true
    }

    Connections {
        target: backend

        function onSwitch_page(pageUrl) {
            root.showPage(pageUrl)
            // The sub-menu's highlight follows the page shown.
            if (stackView.currentItem && stackView.currentItem.pageShown)
                stackView.currentItem.pageShown(pageUrl)
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 2
        spacing: 0

        // Navigation bar.
        Item {
            Layout.preferredWidth: 60
            Layout.fillHeight: true

            MoveArea {}

            Item {
                anchors.top: parent.top
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40
                height: 40

                Image {
                    anchors.centerIn: parent
                    width: 30
                    height: 30
                    sourceSize: Qt.size(60, 60)
                    fillMode: Image.PreserveAspectFit
                    source: "qrc:/qml/imgs/logo.png"
                }
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.leftMargin: 5
                anchors.rightMargin: 5
                anchors.topMargin: 60
                anchors.bottomMargin: 15
                spacing: 6

                NavButton {
                    objectName: "buttonHpt"
                    buttonId: 1
                    iconName: "medicine"
                    tipText: "医疗收费检查"
                    subMenu: "qrc:/qml/Pages/SubMenuPageHpt.qml"
                }

                NavButton {
                    objectName: "buttonCar"
                    buttonId: 2
                    iconName: "car"
                    tipText: "停车收费检查"
                    subMenu: "qrc:/qml/Pages/SubMenuPageCar.qml"
                }

                Item {
                    Layout.fillHeight: true
                }

                NavButton {
                    objectName: "buttonTool"
                    buttonId: 8
                    iconName: "Tools"
                    tipText: "工具"
                    subMenu: "qrc:/qml/Pages/SubMenuPageTool.qml"
                }

                NavButton {
                    objectName: "buttonHelp"
                    buttonId: 9
                    iconName: "help"
                    tipText: "帮助"
                    subMenu: "qrc:/qml/Pages/SubMenuPageHelp.qml"
                }
            }
        }

        VerticalLine {
            Layout.fillHeight: true
        }

        SplitView {
            id: split
            objectName: "splitView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal

            handle: Rectangle {
                implicitWidth: 2
                color: "#eae9e9"
            }

            // Sub-menu pane.
            Item {
                objectName: "subMenuPane"
                SplitView.preferredWidth: 160
                SplitView.minimumWidth: 160
                SplitView.maximumWidth: 250

                Item {
                    id: heading
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    height: 40

                    MoveArea {}

                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 5
                        text: "功能导航"
                        font.pointSize: 12
                        font.bold: true
                    }
                }

                StackView {
                    id: stackView
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: heading.bottom
                    anchors.bottom: parent.bottom
                    initialItem: "qrc:/qml/Pages/SubMenuPageHpt.qml"
                    replaceEnter: null
                    replaceExit: null
                }
            }

            // Right pane: title bar with the window buttons, then the content pane.
            Item {
                SplitView.fillWidth: true
                clip: true

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 6

                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 30

                        MoveArea {}

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 10
                            spacing: 0

                            Item {
                                Layout.fillWidth: true
                            }

                            WindowButton {
                                objectName: "buttonMin"
                                btnType: "min"
                                iconPath: "qrc:/qml/imgs/WindowMinLine.svg"
                                iconHoverPath: "qrc:/qml/imgs/WindowMinLine.svg"
                            }

                            WindowButton {
                                objectName: "buttonMax"
                                btnType: "max"
                                iconPath: "qrc:/qml/imgs/WindowMaxLine.svg"
                                iconHoverPath: "qrc:/qml/imgs/WindowMaxLine.svg"
                                onCustomHintClicked: root.restoreGeometry()
                            }

                            WindowButton {
                                objectName: "buttonClose"
                                btnType: "close"
                                hoverColor: "red"
                                iconPath: "qrc:/qml/imgs/WindowCloseLine.svg"
                                iconHoverPath: "qrc:/qml/imgs/WindowCloseLine_white.svg"
                            }
                        }
                    }

                    HorizontalLine {
                        Layout.fillWidth: true
                        Layout.topMargin: -10
                    }

                    StackView {
                        id: stackView2
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.leftMargin: 10
                        Layout.rightMargin: 10
                        initialItem: "qrc:/qml/Pages/MainInitialWindow.qml"
                        pushEnter: null
                        pushExit: null
                    }
                }
            }
        }
    }

    // Resize strips along the four edges, 5 pixels deep; the corners are left free.
    ResizeStrip {
        objectName: "resizeLeft"
        x: 0
        y: 5
        height: parent.height - 10
        edge: Qt.LeftEdge
    }

    ResizeStrip {
        objectName: "resizeRight"
        x: parent.width - 5
        y: 5
        height: parent.height - 10
        edge: Qt.RightEdge
    }

    ResizeStrip {
        objectName: "resizeTop"
        x: 5
        y: 0
        width: parent.width - 10
        edge: Qt.TopEdge
    }

    ResizeStrip {
        objectName: "resizeBottom"
        x: 5
        y: parent.height - 5
        width: parent.width - 10
        edge: Qt.BottomEdge
    }

    // A navigation entry: selecting it shows its sub-menu.
    component NavButton: MainMenuButton {
        id: nav
        property string subMenu: ""
        Layout.alignment: Qt.AlignHCenter
        iconFolder: "qrc:/qml/imgs/"
        checked: root.selectedId === nav.buttonId
        onClicked: buttonID => root.showSubMenu(buttonID, nav.subMenu)
    }

    // A free spot that moves the window when dragged.
    component MoveArea: MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: root.startMove()
    }

    component WindowButton: HintButton {
        window: root.app
        hoverColor: "#d3d3d3"
    }

    // An edge strip that resizes the window; across the edge it is 5 pixels deep.
    component ResizeStrip: MouseArea {
        property int edge: 0
        readonly property bool vertical: edge === Qt.LeftEdge || edge === Qt.RightEdge
        width: vertical ? 5 : parent.width - 10
        height: vertical ? parent.height - 10 : 5
        cursorShape: vertical ? Qt.SizeHorCursor : Qt.SizeVerCursor
        onPressed: root.startResize(edge)
    }
}
