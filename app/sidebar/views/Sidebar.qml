import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Sidebar
import Vantle.Controls
import Vantle.ChatActions

// The sidebar's list of servers with everything under them, over the app model: group headers,
// server rows with their notices, the draft, Files views, pages, chats with what was opened beside
// them, terminals, port forwards and archived chats. Rows come and go as the stores and
// connections change; clicking a row selects it in the main window.
ListView {
    id: list

    // The app model (AppModel).
    property alias app: entries.app
    // The sidebar's search text.
    property alias search: entries.search
    readonly property alias entries: entries
    readonly property string currentKey: entries.currentKey
    // The item a row must look hovered as (SidebarItem key).
    property string hoverOverride
    property real rowScale: Env.sidebarScale

    // The action host the chat, terminal and Files rows' menus raise into; without one those rows
    // have no menus.
    property SessionActionHost actions

    // Opens the chat actions' menu of a row at a point of `at`: the plain menu for a right click,
    // with the row's own entries after it from its menu button.
    function openRowMenu(rowKey, fromButton, at, x, y) {
        if (!list.actions)
            return
        const plan = entries.rowMenu(rowKey, fromButton)
        if (!plan.menu)
            return
        let made
        if (plan.menu === "chat")
            made = list.actions.chatMenu(plan.serverID, plan.targetID, true, plan.wrens)
        else if (plan.menu === "terminal")
            made = list.actions.terminalMenu(plan.serverID, plan.targetID)
        else
            made = list.actions.filesMenu(plan.serverID, plan.targetID)
        if (made.length === 0 && plan.extras.length === 0)
            return
        const menu = actionMenu.createObject(list, {host: list.actions, entries: made})
        // Made inside the menu's content (an item), which the menu takes them into.
        if (plan.extras.length > 0 && made.length > 0)
            menu.addItem(rowMenuSeparator.createObject(menu.contentItem))
        for (const extra of plan.extras)
            menu.addItem(rowMenuEntry.createObject(menu.contentItem, {entry: extra, rowKey: rowKey}))
        menu.closed.connect(menu.destroy)
        menu.popup(at, x, y)
    }

    // The row's own window: a double click on a chat, terminal or Files row.
    function openRowWindow(rowKey) {
        const plan = entries.rowMenu(rowKey, false)
        if (list.actions && plan.menu)
            list.actions.openWindowRequested(plan.menu === "chat" ? "session" : plan.menu, plan.serverID, plan.targetID)
    }

    // A right click on a server's row: its menu, at a point of `at`.
    signal serverMenuRequested(string serverId, Item at, real x, real y)
    // A double click on a server's row.
    signal serverActivated(string serverId)

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: false
    // Only the rows on screen are made for the window's first frame; the rows around them, kept
    // ready for scrolling, are made after it.
    cacheBuffer: 0
    model: SidebarEntries {
        id: entries
    }

    Component {
        id: actionMenu

        ActionMenu {
            objectName: "rowMenu"
        }
    }

    Component {
        id: rowMenuSeparator

        MenuSeparator {}
    }

    Component {
        id: rowMenuEntry

        MenuItem {
            property var entry
            property string rowKey

            objectName: "entry:" + entry.text
            text: entry.text
            onTriggered: entries.runRowAction(rowKey, entry.action)

            contentItem: SymbolLabel {
                title: parent.entry.text
                systemImage: parent.entry.symbol
                color: Env.colors.text
            }
        }
    }

    Connections {
        target: list.Window.window
        enabled: list.cacheBuffer === 0

        // Once the frame is out, not while it is reported.
        function onFrameSwapped() {
            Qt.callLater(() => list.cacheBuffer = 320)
        }
    }

    ScrollBar.vertical: ScrollBar {
        policy: ScrollBar.AsNeeded
        rightPadding: 4
    }

    delegate: Item {
        id: delegate

        required property int index
        required property string kind
        required property string rowKey
        required property int depth
        required property string itemKey
        required property string serverId
        required property var row

        // Nested rows move right by one step per level below a server.
        readonly property real indent: Math.max(0, depth - 1) * 14 * list.rowScale

        objectName: "row:" + rowKey
        width: ListView.view ? ListView.view.width : 0
        height: loader.item ? loader.item.implicitHeight : 0

        Loader {
            id: loader
            width: parent.width
            sourceComponent: {
                switch (delegate.kind) {
                case "group": return groupRow
                case "server": return serverRow
                case "forwardsSummary": return forwardsSummaryRow
                case "loginNotice":
                case "sandboxNotice":
                case "lingerNotice": return noticeRow
                case "chat": return chatRow
                case "files": return filesRow
                case "forwardsGroup": return forwardsGroupRow
                case "archivedGroup": return archivedGroupRow
                case "pageForward": return pageForwardRow
                case "forward": return forwardRow
                case "draft": return draftRow
                case "vpn": return vpnRow
                default: return simpleRow
                }
            }
        }

        Component {
            id: groupRow
            GroupHeader {
                row: delegate.row
                rowScale: list.rowScale
                onToggled: expanded => entries.setExpanded(delegate.rowKey, expanded)
            }
        }

        Component {
            id: serverRow
            SidebarRowHover {
                id: chrome
                itemKey: delegate.itemKey
                currentKey: list.currentKey
                hoverOverride: list.hoverOverride
                onChosen: entries.choose(delegate.rowKey)

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: eventPoint => list.serverMenuRequested(delegate.serverId, chrome,
                                                                     eventPoint.position.x, eventPoint.position.y)
                }

                TapHandler {
                    onDoubleTapped: list.serverActivated(delegate.serverId)
                }

                ServerRow {
                    objectName: "serverRow"
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    row: delegate.row
                    hovering: chrome.lit
                    rowScale: list.rowScale
                    primaryColor: chrome.primaryColor
                    secondaryColor: chrome.secondaryColor
                    onSetUp: entries.present("setUp", delegate.serverId)
                    onShowAgain: notice => entries.showNoticeAgain(delegate.serverId, notice)
                }

                DisclosureChevron {
                    objectName: "serverChevron"
                    x: -14
                    anchors.verticalCenter: parent.verticalCenter
                    expanded: delegate.row.expanded || false
                    color: chrome.secondaryColor
                    onToggled: expanded => entries.setExpanded(delegate.rowKey, expanded)
                }
            }
        }

        Component {
            id: vpnRow
            Item {
                implicitHeight: vpnLine.implicitHeight + 4
                ServerVPNRow {
                    id: vpnLine
                    x: 24 + 4 + delegate.indent
                    width: parent.width - x - 12
                    y: 2
                    app: list.app
                    serverID: delegate.serverId
                    rowScale: list.rowScale
                }
            }
        }

        Component {
            id: forwardsSummaryRow
            Item {
                implicitHeight: 24 * list.rowScale
                ForwardsGroupLabel {
                    objectName: "forwardsSummary"
                    x: 24 + 20
                    anchors.verticalCenter: parent.verticalCenter
                    title: delegate.row.title || ""
                    on: delegate.row.on || 0
                    rowScale: list.rowScale
                }
                TapHandler {
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    onTapped: entries.expandForwards(delegate.serverId)
                }
            }
        }

        Component {
            id: noticeRow
            Item {
                implicitHeight: notice.implicitHeight + 4
                NoticeRow {
                    id: notice
                    objectName: delegate.kind
                    x: 24 + 4 + delegate.indent
                    width: parent.width - x - 16
                    y: 2
                    symbol: delegate.row.symbol || ""
                    symbolColor: delegate.row.color || "orange"
                    title: delegate.row.title || ""
                    caption: delegate.row.caption || ""
                    action: delegate.row.action || ""
                    dismissible: delegate.row.dismissible || false
                    rowScale: list.rowScale
                    onActivated: entries.present(delegate.kind === "loginNotice" ? "logIn" : "setUp", delegate.serverId)
                    onDismiss: entries.dismissNotice(delegate.serverId, delegate.kind === "sandboxNotice" ? "sandbox" : "linger")
                }
            }
        }

        Component {
            id: chatRow
            SidebarRowHover {
                id: chrome
                itemKey: delegate.itemKey
                currentKey: list.currentKey
                hoverOverride: list.hoverOverride
                chevronClearance: 4 + delegate.indent
                menuOpener: list.actions ? (at, x, y) => list.openRowMenu(delegate.rowKey, true, at, x, y) : null
                onChosen: entries.choose(delegate.rowKey)

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: eventPoint => list.openRowMenu(delegate.rowKey, false, parent, eventPoint.position.x,
                                                             eventPoint.position.y)
                }

                TapHandler {
                    onDoubleTapped: list.openRowWindow(delegate.rowKey)
                }

                SessionRow {
                    objectName: "chatRow"
                    app: list.app
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    row: delegate.row
                    hovering: chrome.lit
                    rowScale: list.rowScale
                    primaryColor: chrome.primaryColor
                    tertiaryColor: chrome.tertiaryColor
                    onAccent: chrome.highlight.onAccentText
                }

                DisclosureChevron {
                    objectName: "openingsChevron"
                    x: -14
                    anchors.verticalCenter: parent.verticalCenter
                    visible: delegate.row.expandable || false
                    expanded: delegate.row.expanded || false
                    color: chrome.secondaryColor
                    onToggled: expanded => entries.setExpanded(delegate.rowKey, expanded)
                }
            }
        }

        Component {
            id: filesRow
            SidebarRowHover {
                id: chrome
                itemKey: delegate.itemKey
                currentKey: list.currentKey
                hoverOverride: list.hoverOverride
                chevronClearance: 4 + delegate.indent
                menuOpener: list.actions ? (at, x, y) => list.openRowMenu(delegate.rowKey, true, at, x, y) : null
                onChosen: entries.choose(delegate.rowKey)

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: eventPoint => list.openRowMenu(delegate.rowKey, false, parent, eventPoint.position.x,
                                                             eventPoint.position.y)
                }

                TapHandler {
                    onDoubleTapped: list.openRowWindow(delegate.rowKey)
                }

                FilesRow {
                    objectName: "filesRow"
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    row: delegate.row
                    hovering: chrome.lit
                    rowScale: list.rowScale
                    primaryColor: chrome.primaryColor
                    secondaryColor: chrome.secondaryColor
                    onAccent: chrome.highlight.onAccentText
                }
            }
        }

        Component {
            id: simpleRow
            SidebarRowHover {
                id: chrome
                itemKey: delegate.itemKey
                currentKey: list.currentKey
                hoverOverride: list.hoverOverride
                chevronClearance: 4 + delegate.indent
                menuOpener: list.actions && delegate.kind === "terminal"
                            ? (at, x, y) => list.openRowMenu(delegate.rowKey, true, at, x, y) : null
                menu: delegate.kind === "browser" ? browserMenu : null
                onChosen: entries.choose(delegate.rowKey)

                // The page a browser row's menu acts on.
                readonly property string pageServerId: delegate.serverId
                readonly property string pageItemId: delegate.row.itemId || ""

                TapHandler {
                    enabled: delegate.kind === "terminal"
                    acceptedButtons: Qt.RightButton
                    onTapped: eventPoint => list.openRowMenu(delegate.rowKey, false, parent, eventPoint.position.x,
                                                             eventPoint.position.y)
                }

                TapHandler {
                    enabled: delegate.kind === "browser"
                    acceptedButtons: Qt.RightButton
                    onTapped: eventPoint => {
                        const opened = browserMenu.createObject(chrome)
                        opened.closed.connect(opened.destroy)
                        opened.popup(chrome, eventPoint.position.x, eventPoint.position.y)
                    }
                }

                Component {
                    id: browserMenu

                    EntriesMenu {
                        // Read through the row: inside the menu, "delegate" names the menu's own
                        // item delegate.
                        property BrowserMenuModel menuModel: BrowserMenuModel {
                            app: list.app
                            serverId: chrome.pageServerId
                            itemId: chrome.pageItemId
                        }

                        objectName: "browserMenu"
                        entries: menuModel.entries
                        onTriggeredAction: action => {
                            if (action === "copyDiagnostics")
                                Clipboard.copy(menuModel.diagnosticsText())
                            else
                                menuModel.trigger(action)
                        }
                    }
                }

                TapHandler {
                    enabled: delegate.kind === "terminal"
                    onDoubleTapped: list.openRowWindow(delegate.rowKey)
                }

                SimpleRow {
                    objectName: delegate.kind + "Row"
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: {
                        switch (delegate.kind) {
                        case "terminal": return "terminal"
                        case "browser": return delegate.row.symbol || "globe"
                        default: return "square.and.pencil"
                        }
                    }
                    title: delegate.row.title || ""
                    caption: delegate.row.caption || ""
                    help: delegate.row.helpText || ""
                    waiting: delegate.row.waiting === true
                    date: delegate.row.updatedAt
                    hovering: chrome.lit
                    rowScale: list.rowScale
                    symbolColor: delegate.row.ended || chrome.highlight.onAccentText ? chrome.secondaryColor : Env.colors.accent
                    primaryColor: delegate.row.ended ? chrome.secondaryColor : chrome.primaryColor
                    secondaryColor: chrome.secondaryColor
                }
            }
        }

        Component {
            id: draftRow
            SidebarRowHover {
                id: draftChrome
                itemKey: delegate.itemKey
                currentKey: list.currentKey
                hoverOverride: list.hoverOverride
                chevronClearance: 4 + delegate.indent
                onChosen: entries.choose(delegate.rowKey)

                DraftRow {
                    objectName: "draftRow"
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    rowScale: list.rowScale
                    symbolColor: draftChrome.highlight.onAccentText ? draftChrome.secondaryColor : Env.colors.accent
                    primaryColor: draftChrome.primaryColor
                    secondaryColor: draftChrome.secondaryColor
                }
            }
        }

        // A saved forward: selectable, with its menu.
        Component {
            id: forwardRow
            SidebarRowHover {
                id: chrome
                itemKey: delegate.itemKey
                currentKey: list.currentKey
                hoverOverride: list.hoverOverride
                chevronClearance: 4 + delegate.indent
                menu: forwardMenu
                onChosen: entries.choose(delegate.rowKey)

                // The forward its menu acts on.
                readonly property string forwardServerId: delegate.serverId
                readonly property string forwardItemId: delegate.row.forwardId || ""

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: eventPoint => {
                        const opened = forwardMenu.createObject(chrome)
                        opened.closed.connect(opened.destroy)
                        opened.popup(chrome, eventPoint.position.x, eventPoint.position.y)
                    }
                }

                ForwardRow {
                    objectName: "forwardRow"
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    model: ForwardRowModel {
                        app: list.app
                        forwardId: delegate.row.forwardId || ""
                        serverName: delegate.row.serverName || ""
                    }
                    hovering: chrome.lit
                    rowScale: list.rowScale
                    primaryColor: chrome.primaryColor
                    secondaryColor: chrome.secondaryColor
                    onAccent: chrome.highlight.onAccentText
                }

                Component {
                    id: forwardMenu

                    EntriesMenu {
                        // Read through the row: inside the menu, "delegate" names the menu's own
                        // item delegate.
                        property ForwardMenuModel menuModel: ForwardMenuModel {
                            app: list.app
                            serverId: chrome.forwardServerId
                            forwardId: chrome.forwardItemId
                            actions: list.actions
                        }

                        objectName: "forwardMenu"
                        entries: menuModel.entries
                        onTriggeredAction: action => menuModel.trigger(action)
                    }
                }
            }
        }

        // A forward started for a web page: no selection and no menu.
        Component {
            id: pageForwardRow
            Item {
                implicitHeight: Math.max(page.implicitHeight, 22) + 8
                ForwardRow {
                    id: page
                    objectName: "pageForwardRow"
                    x: 16 + 4 + delegate.indent
                    width: parent.width - x - 16
                    anchors.verticalCenter: parent.verticalCenter
                    model: ForwardRowModel {
                        app: list.app
                        page: true
                        forwardId: delegate.row.forwardId || ""
                        serverName: delegate.row.serverName || ""
                    }
                    rowScale: list.rowScale
                }
            }
        }

        Component {
            id: forwardsGroupRow
            Item {
                implicitHeight: 26 * list.rowScale
                DisclosureChevron {
                    objectName: "forwardsChevron"
                    x: 10 + 4 + delegate.indent
                    anchors.verticalCenter: parent.verticalCenter
                    expanded: delegate.row.expanded || false
                    onToggled: expanded => entries.setExpanded(delegate.rowKey, expanded)
                }
                ForwardsGroupLabel {
                    objectName: "forwardsGroup"
                    x: 24 + 4 + delegate.indent
                    anchors.verticalCenter: parent.verticalCenter
                    title: delegate.row.title || ""
                    on: delegate.row.on || 0
                    rowScale: list.rowScale
                }
                TapHandler {
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    onTapped: entries.setExpanded(delegate.rowKey, !delegate.row.expanded)
                }
            }
        }

        Component {
            id: archivedGroupRow
            Item {
                implicitHeight: 26 * list.rowScale
                DisclosureChevron {
                    objectName: "archivedChevron"
                    x: 10 + 4 + delegate.indent
                    anchors.verticalCenter: parent.verticalCenter
                    expanded: delegate.row.expanded || false
                    onToggled: expanded => entries.setExpanded(delegate.rowKey, expanded)
                }
                SimpleRow {
                    objectName: "archivedGroup"
                    x: 24 + 4 + delegate.indent
                    width: parent.width - x - 16
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "archivebox"
                    title: delegate.row.title || ""
                    rowScale: list.rowScale
                    symbolColor: Env.colors.secondaryText
                    primaryColor: Env.colors.secondaryText
                }
                TapHandler {
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    onTapped: entries.setExpanded(delegate.rowKey, !delegate.row.expanded)
                }
            }
        }
    }
}
