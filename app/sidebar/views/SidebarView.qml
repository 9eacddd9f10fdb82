import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar
import Vantle.Servers
import Vantle.Window
import Vantle.Servers as Servers
import Vantle.ChatActions
import Vantle.Account

// The main window's sidebar column: the top bar, the search field, the recent chats, the banners
// (the tag filter in force, an app update, keys between devices), then the servers with everything under them (or, with no saved server, an invitation to add one); the
// server menus, the colour panel and the removal dialog sit over it.
Item {
    id: sidebarView

    property AppModel app: SidebarEngine.app
    // The main window's root view (its search text and actions); none outside a main window.
    property QtObject root
    // The search text, handed to the list.
    property string search: root ? root.search : ""
    // The action host the rows' chat, terminal and Files menus raise into: the root view's, else
    // one of the sidebar's own, shown by its own presenter.
    readonly property SessionActionHost actions: root && root.actions ? root.actions : ownActions.host

    function addServer(group) {
        if (root) {
            root.addServer(group)
        } else if (app) {
            app.addingServerGroup = group
            app.addingServer = true
        }
    }

    function present(sheet, serverID) {
        if (root)
            root.present(sheet, serverID)
    }

    function showServerMenu(serverID, at, x, y) {
        const menu = serverMenu.createObject(sidebarView, {serverID: serverID})
        menu.closed.connect(menu.destroy)
        menu.popup(at, x, y)
    }

    // Asks whether to forget the server with the id.
    function askRemoval(serverID) {
        removal.active = true
        removal.item.ask(serverID)
    }

    objectName: "sidebarView"

    SidebarFrame {
        id: frame

        app: sidebarView.app
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SidebarTopBarView {
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            app: sidebarView.app
            onAddServer: sidebarView.addServer("")
        }

        TextField {
            objectName: "search"
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.bottomMargin: 6
            placeholderText: qsTr("Search")
            text: sidebarView.search
            onTextEdited: {
                if (sidebarView.root)
                    sidebarView.root.search = text
                else
                    sidebarView.search = text
            }
        }

        // Out of the column while the notice is hidden: no band is left where it was.
        Loader {
            objectName: "keyringNoticeSlot"
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.bottomMargin: visible ? 6 : 0
            active: frame.keyring !== null
            visible: frame.keyring !== null && frame.keyring.unavailable

            sourceComponent: Servers.KeyringNotice {
                keyring: frame.keyring
            }
        }

        // The recent chats block belongs to the window's module; it shows inside a main window.
        // It opens out rather than jumps in when its first chat comes, so the servers under it
        // move smoothly; "Recent" keeps some room below the search field.
        Loader {
            id: recentBlock

            readonly property bool shown: frame.hasServers && status === Loader.Ready && item !== null && item.visible
            // The block as the window opens with it is simply there.
            property bool settled: false

            objectName: "recentChats"
            Layout.fillWidth: true
            Layout.topMargin: shown ? 4 : 0
            Layout.bottomMargin: shown ? 6 : 0
            Layout.preferredHeight: shown ? item.implicitHeight : 0
            visible: frame.hasServers && status === Loader.Ready
            clip: true
            source: sidebarView.root ? "qrc:/qt/qml/Vantle/Window/RecentChatsBlock.qml" : ""
            onLoaded: settle.start()

            Timer {
                id: settle

                interval: 500
                onTriggered: recentBlock.settled = true
            }

            Behavior on Layout.preferredHeight {
                enabled: recentBlock.settled && !Env.reduceMotion
                NumberAnimation {
                    duration: 220
                    easing.type: Easing.OutCubic
                }
            }
        }

        // The banners over the servers, each while it has something to say.
        Column {
            id: banners

            objectName: "banners"
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.bottomMargin: tagFilter.visible || updateBanner.visible || syncPaused.visible || keyBanners.height > 0 ? 6 : 0
            spacing: 6

            SyncPausedBanner {
                id: syncPaused

                width: banners.width
            }

            ActiveTagFilter {
                id: tagFilter

                objectName: "activeTagFilter"
                width: banners.width
            }

            UpdateBanner {
                id: updateBanner

                width: banners.width
            }

            // The key banners belong to the SSH Keys pages' module, loaded by its address.
            Loader {
                id: keyBanners

                objectName: "keyBannersSlot"
                width: banners.width
                height: item ? item.implicitHeight : 0
                source: Windows.moduleViewSource("keyBanners")
                onLoaded: item.width = Qt.binding(() => keyBanners.width)
            }
        }

        Sidebar {
            id: list

            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: frame.hasServers
            app: sidebarView.app
            search: sidebarView.search
            actions: sidebarView.actions
            onServerMenuRequested: (serverId, at, x, y) => sidebarView.showServerMenu(serverId, at, x, y)
            onServerActivated: serverId => sidebarView.present("renameServer", serverId)
        }

        Item {
            objectName: "emptyState"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !frame.hasServers

            Column {
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 12

                ContentUnavailable {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width
                    maximumTextWidth: width
                    systemImage: "server.rack"
                    title: qsTr("No servers yet")
                    description: qsTr("Add a server to run agents on it and manage the keys that reach it.")
                }

                ThemedPrimaryButton {
                    objectName: "addFirstServer"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Add Server")
                    onClicked: sidebarView.addServer("")
                }

                Button {
                    objectName: "signInForServers"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: frame.offersSignIn
                    flat: true
                    text: qsTr("Sign In to Bring Your Servers")
                    onClicked: if (sidebarView.root) sidebarView.root.showAccount()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Env.colors.separator
        }

        AccountCornerView {
            objectName: "accountCorner"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            app: sidebarView.app
            onOpenSettings: if (sidebarView.root) sidebarView.root.openSettingsWindow()
            onOpenUsage: if (sidebarView.root) sidebarView.root.openUsageWindow()
        }
    }

    Component {
        id: serverMenu

        ServerMenuView {
            app: sidebarView.app
            onPresent: sheet => sidebarView.present(sheet, serverID)
            onRemove: sidebarView.askRemoval(serverID)
            onCustomColor: {
                colorPanel.active = true
                colorPanel.item.openFor(serverID)
            }
        }
    }

    ActionHost {
        id: ownActions
    }

    Loader {
        anchors.fill: parent
        active: !(sidebarView.root && sidebarView.root.actions) && ownActions.host !== null
        sourceComponent: SessionActionPresenter {
            host: ownActions.host
        }
    }

    // The colour panel and the removal dialog are made the first time they are asked for.
    Loader {
        id: colorPanel

        active: false
        sourceComponent: ServerColorPanel {
            app: sidebarView.app
        }
    }

    Loader {
        id: removal

        active: false
        sourceComponent: ServerRemovalView {
            app: sidebarView.app
        }
    }
}
