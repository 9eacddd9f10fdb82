import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.ChatPanes

// One tab of the chat's tray: its symbol and title; the front tab on a light fill with a shadow,
// a hovered one on a faint fill with its Move to Server and close buttons; a click brings it to
// the pane's front, a right click opens its menu. Dragged onto another tab it goes before it; a
// drag let go anywhere else leaves the tab where it was.
Item {
    id: tab

    property ChatPaneModel model
    property var tabData: ({})
    // The tray's menus and alerts, shared by its tabs.
    property var host

    readonly property bool front: tabData.front === true
    readonly property bool hovered: hover.hovered
    property bool dragging: false

    objectName: "trayTab:" + (tabData.id || "")
    implicitWidth: 8 + 14 + 5 + titleLabel.implicitWidth + 6 + 16
    implicitHeight: 28
    opacity: dragging ? 0.4 : 1

    ToolTip.visible: hover.hovered && !closeButton.hovered
    ToolTip.delay: 800
    ToolTip.text: tabData.title || ""
    Accessible.role: Accessible.Button
    Accessible.name: tabData.title || ""
    Accessible.selected: tab.front

    Rectangle {
        anchors.fill: parent
        radius: 7
        visible: tab.front || tab.hovered
        color: tab.front ? (Env.colors.dark ? Qt.rgba(1, 1, 1, 0.16) : "white")
                         : Qt.rgba(Env.colors.quaternaryText.r, Env.colors.quaternaryText.g, Env.colors.quaternaryText.b, 0.25)
        border.width: tab.front ? 0.5 : 0
        border.color: Qt.rgba(0, 0, 0, Env.colors.dark ? 0.4 : 0.14)
    }

    Row {
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 8 - 6 - (tab.hovered ? (tabData.canMoveToServer ? 32 : 14) : 0)
        spacing: 5
        clip: true

        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            name: tabData.symbol || ""
            size: 11
            color: tab.front ? Env.colors.text : Env.colors.secondaryText
        }
        Label {
            id: titleLabel

            objectName: "trayTabTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - 19)
            text: tabData.title || ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.pixelSize: 12
            font.weight: tab.front ? Font.Medium : Font.Normal
            color: tab.front ? Env.colors.text : Env.colors.secondaryText
        }
    }

    // Over the symbol's top trailing corner while an ask of the browser agent waits in the tab
    // (outside the clipped label, so that it shows whole).
    WaitingDot {
        objectName: "tabWaitingDot"
        visible: tab.tabData.waiting === true
        x: 8 + 14 - width / 2 + 2
        y: (tab.height - 11) / 2 - height / 2 - 2
    }

    HoverHandler { id: hover }

    MouseArea {
        id: press

        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        drag.target: ghost
        drag.threshold: 4
        onPressed: mouse => {
            ghost.x = tab.mapToItem(ghost.parent, 0, 0).x
            ghost.y = tab.mapToItem(ghost.parent, 0, 0).y
        }
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                tab.host.openTabMenu(tab.tabData, tab)
            else
                tab.model.bringToFront(tab.tabData.id)
        }
        drag.onActiveChanged: {
            if (drag.active) {
                tab.dragging = true
                ghost.visible = true
                ghost.Drag.active = true
            } else {
                ghost.Drag.drop()
                ghost.Drag.active = false
                ghost.visible = false
                tab.dragging = false
            }
        }
    }

    // What follows the pointer while the tab is dragged.
    Rectangle {
        id: ghost

        parent: tab.host ? tab.host : tab
        visible: false
        width: ghostLabel.implicitWidth + 12
        height: ghostLabel.implicitHeight + 12
        radius: 6
        color: Env.colors.card
        Drag.keys: ["vantle-tab"]
        Drag.mimeData: { "text/plain": tab.tabData.id || "" }
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: height / 2
        property string tabID: tab.tabData.id || ""

        SymbolLabel {
            id: ghostLabel

            anchors.centerIn: parent
            title: tab.tabData.title || ""
            systemImage: tab.tabData.symbol || ""
        }
    }

    DropArea {
        anchors.fill: parent
        keys: ["vantle-tab"]
        onDropped: drop => {
            const moved = drop.source && drop.source.tabID !== undefined ? drop.source.tabID : ""
            drop.accepted = tab.model.drop(moved, tab.tabData.id)
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        ToolButton {
            objectName: "moveToServer"
            visible: tab.hovered && tab.tabData.canMoveToServer === true
            width: 16
            height: 16
            padding: 0
            flat: true
            Accessible.name: qsTr("Move to Server")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Move to Server")
            contentItem: Symbol { name: "arrow.up.forward.square"; size: 10; color: Env.colors.secondaryText }
            onClicked: tab.model.moveToServer(tab.tabData.id)
        }
        ToolButton {
            id: closeButton

            objectName: "closeTab"
            width: 16
            height: 16
            padding: 0
            flat: true
            opacity: tab.hovered ? 1 : 0
            enabled: tab.hovered
            Accessible.name: tab.tabData.closeLabel || ""
            ToolTip.visible: hovered
            ToolTip.text: tab.tabData.closeHelp || ""
            contentItem: Symbol { name: "xmark"; size: 9; color: Env.colors.secondaryText }
            onClicked: tab.host.close(tab.tabData.id)
        }
    }

    // The thin rule after the tab, unless it or the next tab is in front.
    Rectangle {
        objectName: "tabDivider"
        visible: tab.tabData.divider === true
        x: parent.width + 0.5
        anchors.verticalCenter: parent.verticalCenter
        width: 1
        height: 14
        color: Env.colors.separator
    }
}
