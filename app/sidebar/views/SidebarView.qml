import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar
import Vantle.ChatActions

// The main window's sidebar column: the top bar, the search field, the recent chats, then the
// servers with everything under them (or, with no saved server, an invitation to add one); the
// server menus, the colour panel and the removal dialog sit over it.
Item {
    id: sidebarView

    property AppModel app: SidebarEngine.app
    // The main window's root view (its search text and actions); none outside a main window.
    property QtObject root
    // The search text, handed to the list.
    property string search: root ? root.search : ""
    readonly property alias removal: removal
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

        // The recent chats block belongs to the window's module; it shows inside a main window.
        Loader {
            objectName: "recentChats"
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            visible: frame.hasServers && status === Loader.Ready
            source: sidebarView.root ? "qrc:/qt/qml/Vantle/Window/RecentChatsBlock.qml" : ""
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
            onRemove: removal.ask(serverID)
            onCustomColor: colorPanel.openFor(serverID)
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

    ServerColorPanel {
        id: colorPanel

        app: sidebarView.app
    }

    ServerRemovalView {
        id: removal

        app: sidebarView.app
    }
}
