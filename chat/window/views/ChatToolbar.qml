import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.ChatActions
import Vantle.Controls
import Vantle.ChatWindow
import Vantle.Looks

// The chat's toolbar: leading, the anchor (the chat's title renamed in place, the "More for this
// chat" menu and, under the title, the server's name with the Chat Settings button); its widths
// follow the chat area's width through ChatToolbarModel (the title shrinks in steps and hides, the
// anchor folds last). A draft shows its title without rename or menu. Items put on the trailing
// side (each may name its `toolbarPart` and give a `toolbarTitle` and an `activated` signal) are
// measured after each layout; those that find no room move into an overflow menu, and the area is
// then remembered as crowded so that the title steps down.
Item {
    id: toolbar

    property QtObject session
    property string serverID
    property string serverName
    // The window's chat action host; its chat menu follows the toolbar's own entries.
    property SessionActionHost actionHost
    property bool buttonsAtStart: false
    // The chat's scroll state: the header wren shows while the foot wren is out of sight.
    property QtObject scroll: null
    // The app model, for the header wren.
    property QtObject app: null
    readonly property alias model: model
    // The trailing side's items, in order.
    property alias trailing: trailingRow.data
    // The trailing items now in the overflow menu.
    property var overflowed: []

    // The larger of the title's and subtitle's widths as drawn; negative for a draft.
    readonly property real titleTextWidth: model.isDraft ? -1 : Math.max(editor.titleWidth, editor.subtitleWidth)

    signal settingsRequested()

    implicitHeight: 52

    ChatToolbarModel {
        id: model

        session: toolbar.session
        serverID: toolbar.serverID
        serverName: toolbar.serverName
        areaWidth: toolbar.width
        buttonsAtStart: toolbar.buttonsAtStart
        wrenSlot: anchor.wrenAllowed ? headerWren.fullSlot : -1
        footWrenInSight: toolbar.scroll ? toolbar.scroll.footWrenInSight : true
        footWrenInSightForRoom: toolbar.scroll ? toolbar.scroll.footWrenInSightForRoom : true
        onRecheck: toolbar.measure()
    }

    // Fits the trailing side after a layout and measures it when nothing overflows.
    function fit() {
        const children = trailingRow.children
        const items = []
        for (let i = 0; i < children.length; ++i)
            items.push({ part: children[i].toolbarPart || "", width: children[i].implicitWidth,
                         x: trailingRow.x + children[i].x })
        if (items.length === 0 || toolbar.width <= 0)
            return
        const room = toolbar.width - (anchor.visible ? anchor.x + anchor.width : 0) - 16
        const flags = model.fitTrailing(room, items, toolbar.width)
        const out = []
        for (let i = 0; i < children.length; ++i) {
            children[i].visible = !flags[i]
            if (flags[i])
                out.push(children[i])
        }
        toolbar.overflowed = out
    }
    onWidthChanged: Qt.callLater(toolbar.fit)

    function measure() {
        if (!anchor.visible || editor.editing)
            return
        model.measureAnchor(anchor.width, editor.maximum > 0 ? editor.titleWidth : 0,
                            editor.maximum > 0 ? editor.subtitleWidth : 0, anchor.x)
    }

    Item {
        id: anchor

        objectName: "chatToolbarAnchor"
        x: toolbar.buttonsAtStart ? 150 : 12
        anchors.verticalCenter: parent.verticalCenter
        width: model.isDraft ? draftTitle.implicitWidth : wrenSlot + editor.width
        height: model.isDraft ? draftTitle.implicitHeight : Math.max(editor.height, headerWren.visible ? headerWren.height : 0)

        // The header wren and the room the title leaves for it: none for a draft, with plain
        // icons, a chat of no saved server or a folded title; the slot eases with the wren.
        readonly property bool wrenAllowed: !model.isDraft && !model.anchorFolded && headerWren.visible
        readonly property bool wrenShown: wrenAllowed && toolbar.scroll !== null && !toolbar.scroll.footWrenInSight
        property real wrenSlot: wrenShown ? headerWren.fullSlot : 0
        Behavior on wrenSlot {
            enabled: !Env.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }

        ChatHeaderWren {
            id: headerWren

            objectName: "chatHeaderWren"
            anchors.verticalCenter: parent.verticalCenter
            app: toolbar.app
            serverID: toolbar.serverID
            sessionID: model.isDraft ? "" : model.chatID
            shown: anchor.wrenShown
            badged: false
        }
        onWidthChanged: {
            Qt.callLater(toolbar.measure)
            Qt.callLater(toolbar.fit)
        }

        // A draft's title: "New chat", its server (a menu that moves it) and its folder.
        DraftTitle {
            id: draftTitle

            objectName: "draftTitle"
            visible: model.isDraft
            draft: model.isDraft ? toolbar.session : null
            serverName: toolbar.serverName
            onChooseFolder: draftFolder.show()
        }
        DraftFolderSheet {
            id: draftFolder

            draft: model.isDraft ? toolbar.session : null
        }

        InlineTitleEditor {
            id: editor

            x: WrenPlaces.headerTitle(anchor.wrenSlot, headerWren.fullSlot, false, anchor.width, width).x
            anchors.verticalCenter: parent.verticalCenter
            visible: !model.isDraft
            objectName: "titleEditor"
            title: model.title
            subtitle: model.subtitle
            maximum: model.titleMaximum
            folded: model.anchorFolded
            hasMenu: !model.isDraft
            accessory: settingsButton
            onCommitted: text => model.rename(text)
            onMenuRequested: at => toolbar.openMenu(at)
        }
    }

    Row {
        id: trailingRow

        objectName: "chatToolbarTrailing"
        anchors.right: overflowButton.visible ? overflowButton.left : parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        onImplicitWidthChanged: Qt.callLater(toolbar.fit)
    }

    ToolButton {
        id: overflowButton

        objectName: "chatToolbarOverflow"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        visible: toolbar.overflowed.length > 0
        flat: true
        Accessible.name: qsTr("More Toolbar Items")
        contentItem: Symbol {
            name: "ellipsis"
            size: 14
            color: Env.colors.secondaryText
        }
        onClicked: overflowMenu.popup(overflowButton, 0, overflowButton.height)
    }

    Menu {
        id: overflowMenu

        objectName: "chatToolbarOverflowMenu"

        Repeater {
            model: toolbar.overflowed

            delegate: MenuItem {
                required property var modelData

                objectName: "overflowItem:" + (modelData.toolbarPart || "")
                text: modelData.toolbarTitle || ""
                onTriggered: if (modelData.activated) modelData.activated()
            }
        }
    }

    Component {
        id: settingsButton

        Item {
            objectName: "chatSettingsButton"
            width: 18
            height: 16

            Symbol {
                anchors.centerIn: parent
                name: "gearshape"
                size: 10
                color: Env.colors.secondaryText
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                onClicked: toolbar.settingsRequested()
                ToolTip.visible: containsMouse
                ToolTip.delay: 800
                ToolTip.text: qsTr("Chat Settings")
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Chat Settings")
            }
        }
    }

    // The menu is made each time it opens: its entries follow the chat's state.
    function openMenu(at) {
        const entries = toolbar.actionHost && model.chatID.length > 0
                ? toolbar.actionHost.chatMenu(toolbar.serverID, model.chatID, false, headerWren.model.wrens) : []
        const menu = toolbar.actionHost ? actionMenu.createObject(toolbar, { host: toolbar.actionHost, entries: entries })
                                        : plainMenu.createObject(toolbar)
        const own = model.menuEntries
        for (let i = own.length - 1; i >= 0; --i)
            menu.insertItem(0, ownItem.createObject(menu.contentItem, { entry: own[i] }))
        if (entries.length > 0)
            menu.insertItem(own.length, separator.createObject(menu.contentItem))
        menu.closed.connect(() => menu.destroy())
        menu.popup(at, 0, at.height)
        return menu
    }

    Component {
        id: actionMenu

        ActionMenu {
            objectName: "chatToolbarMenu"
        }
    }
    Component {
        id: plainMenu

        Menu {
            objectName: "chatToolbarMenu"
        }
    }
    Component {
        id: separator

        MenuSeparator {}
    }
    Component {
        id: ownItem

        MenuItem {
            property string entry

            objectName: "entry:" + entry
            action: Action {
                text: entry === "rename" ? qsTr("Rename") : entry === "newBrowserTab" ? qsTr("New Browser Tab") : qsTr("Chat Settings")
                shortcut: entry === "rename" ? "R" : undefined
                onTriggered: {
                    if (entry === "rename")
                        editor.beginEditing()
                    else if (entry === "newBrowserTab")
                        model.newBrowserTab()
                    else
                        toolbar.settingsRequested()
                }
            }
        }
    }
}
