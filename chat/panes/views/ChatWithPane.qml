import QtQuick
import Vantle.Ui
import Vantle.ChatPanes

// A chat beside its side pane: the chat column, and while the pane is shown the divider and the
// pane (its front tab, or the empty pane). The pane is as wide as the layout in force gives (half
// and half, or the width dragged, at least 320 and leaving the chat 360); in Pane Only the chat
// stays alive, zero-wide and transparent. Dragging the divider sets every chat's pane width;
// double-clicking it gives half and half. A layout the person chooses springs into place. Under
// both, the browser agent's asks that wait for the person in the chat's tabs.
Item {
    id: root

    property string chatID
    property string serverID
    // The window's layout state; a chat without one keeps its own.
    property PaneLayoutState layout: Env.paneLayout ? Env.paneLayout : ownLayout
    // What shows a Files tab: a files view component, given `itemID`, `inChatPane`, `chatID`,
    // `chatServerID` and `chatPaneExpanded`; none shows the view's title and folder.
    property Component filesComponent: null
    // The view of a page tab (its address; it is given the entry's `itemID`); none shows the
    // page's title and address.
    property url pageSource
    // The chat column's content.
    default property alias chat: chatColumn.data
    readonly property alias model: paneModel
    // The chat column's view.
    readonly property Item content: chatColumn.children.length > 0 ? chatColumn.children[0] : null
    readonly property real chatWidth: chatColumn.width
    readonly property real paneShownWidth: paneGroup.visible ? paneGroup.width : 0
    readonly property bool paneOnly: paneModel.paneOnly
    // The least width the chat and its pane need side by side.
    readonly property real minimumWidth: paneModel.minimumWidth
    readonly property var motion: paneModel.motion
    // The width the pane and its divider take from the chat: eased while a chosen layout springs.
    property real paneShare: paneModel.shown ? (root.paneOnly ? root.width : paneModel.paneWidth + 1) : 0
    Behavior on paneShare {
        enabled: paneModel.springing
        SpringAnimation {
            spring: root.motion.layoutSpring
            damping: root.motion.layoutDamping
            epsilon: 0.25
            onRunningChanged: if (!running) paneModel.settled()
        }
    }

    property real dragStart: -1

    // The zoom commands of what the pane shows (a document, a terminal) while it is shown.
    readonly property var documentZoom: paneContent.item && paneContent.item.documentZoom !== undefined
                                        ? paneContent.item.documentZoom : null

    // The View menu's pane commands (toggle the pane, choose a layout) for this chat.
    readonly property var paneLayoutCommand: ({
        shown: paneModel.shown,
        current: paneModel.currentLayout,
        toggle: function() { paneModel.toggleShown() },
        choose: function(layout) { paneModel.applyLayout(layout, root.layout) }
    })

    PaneLayoutState { id: ownLayout }

    Connections {
        target: root.layout

        function onSpringStarted() { paneModel.startSpring() }
    }

    ChatPaneModel {
        id: paneModel

        chatID: root.chatID
        serverID: root.serverID
        preset: root.layout.presetText
        total: root.width
    }

    readonly property real paneWidth: root.paneOnly ? width : paneModel.paneWidth
    // The height above the waiting asks.
    readonly property real areaHeight: Math.max(0, height - waitingTray.height)

    Item {
        id: chatColumn

        objectName: "chatColumn"
        x: 0
        height: root.areaHeight
        width: Math.max(0, root.width - root.paneShare)
        opacity: root.paneOnly ? 0 : 1
        clip: true

        Behavior on opacity {
            enabled: paneModel.springing
            NumberAnimation { duration: Look.springMilliseconds; easing.type: Easing.OutCubic }
        }
    }

    Rectangle {
        id: divider

        objectName: "paneDivider"
        visible: root.paneShare > 0 && !root.paneOnly
        x: chatColumn.width
        z: 1
        width: 1
        height: root.areaHeight
        color: Env.colors.separator

        // The grip: three dots, stronger while hovered or dragged.
        Column {
            anchors.centerIn: parent
            spacing: 4
            topPadding: 4
            bottomPadding: 4
            Repeater {
                model: 3
                Rectangle {
                    width: 3.5
                    height: 3.5
                    radius: 1.75
                    color: hit.containsMouse || root.dragStart >= 0 ? Env.colors.secondaryText : Env.colors.tertiaryText
                    Behavior on color {
                        ColorAnimation { duration: root.motion.gripFade; easing.type: Easing.OutQuad }
                    }
                }
            }
        }

        MouseArea {
            id: hit

            objectName: "paneDividerHit"
            anchors.centerIn: parent
            width: 10
            height: parent.height
            hoverEnabled: true
            cursorShape: Qt.SplitHCursor
            preventStealing: true
            property real pressX: 0
            Accessible.name: qsTr("Pane divider")
            Accessible.description: qsTr("Drag to resize the pane; double-click for half and half")
            onPressed: mouse => { pressX = mapToItem(root, mouse.x, 0).x }
            onPositionChanged: mouse => {
                if (!pressed)
                    return
                const x = mapToItem(root, mouse.x, 0).x
                if (Math.abs(x - pressX) < 1 && root.dragStart < 0)
                    return
                if (root.dragStart < 0)
                    root.dragStart = paneModel.paneWidth
                paneModel.drag(root.dragStart, x - pressX, root.width, root.layout)
            }
            onReleased: {
                if (root.dragStart >= 0)
                    paneModel.endDrag()
                root.dragStart = -1
            }
            onDoubleClicked: paneModel.halfAndHalf(root.layout)
        }
    }

    Item {
        id: paneGroup

        objectName: "paneGroup"
        // While a hidden pane springs away it stays in sight until the chat has the width back.
        visible: paneModel.shown || root.paneShare > 0
        x: root.paneOnly ? chatColumn.width : chatColumn.width + 1
        width: root.paneWidth
        height: root.areaHeight

        Loader {
            id: paneContent

            anchors.fill: parent
            active: paneGroup.visible
            sourceComponent: paneModel.front.id === undefined ? emptyPane : frontPane
        }
    }

    Component {
        id: emptyPane

        ChatPaneEmpty { model: paneModel }
    }

    Component {
        id: frontPane

        ChatPaneView {
            model: paneModel
            paneOnly: root.paneOnly
            filesComponent: root.filesComponent
            pageSource: root.pageSource
        }
    }

    // The asks waiting in the chat's tabs; it slides in from the bottom edge and out again.
    WaitingTray {
        id: waitingTray

        y: root.height - height
        width: root.width
        height: implicitHeight
        chatID: root.chatID
        serverID: root.serverID

        Behavior on height {
            NumberAnimation { duration: root.motion.waitingFade; easing.type: Easing.OutQuad }
        }
    }
}
