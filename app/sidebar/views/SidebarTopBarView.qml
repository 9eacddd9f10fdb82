import QtQml
import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers
import Vantle.Sidebar
import Vantle.Window

// The row of small buttons above the sidebar, at its trailing end: the New menu, Add Server, the
// notification bell, SSH Keys and the servers overview, and the tag filter while a server has a
// tag. Items that do not fit move into a "More" menu at the row's start.
Item {
    id: bar

    property alias app: topBar.app
    readonly property alias model: topBar

    // Starts adding a server.
    signal addServer()

    objectName: "sidebarTopBar"
    implicitHeight: 36
    Accessible.name: qsTr("Sidebar")

    SidebarTopBarModel {
        id: topBar

        width: bar.width
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        TopBarButton {
            id: more

            objectName: "topBarMore"
            visible: topBar.hidden.length > 0
            symbol: "ellipsis"
            text: qsTr("More")
            help: qsTr("More")
            menuShown: moreMenu.visible
            onClicked: moreMenu.popup(more, 0, more.height)
        }

        TagFilterButton {
            visible: topBar.hasTags
            width: 28
            height: 28
        }

        Repeater {
            model: topBar.shown

            delegate: Loader {
                required property string modelData

                objectName: "topBar:" + modelData
                sourceComponent: {
                    switch (modelData) {
                    case "compose": return composeButton
                    case "addServer": return addServerButton
                    case "bell": return bellButton
                    case "keys": return keysButton
                    default: return serversButton
                    }
                }
            }
        }
    }

    Component {
        id: composeButton

        TopBarButton {
            id: compose

            symbol: "square.and.pencil"
            text: qsTr("New")
            help: qsTr("New chat, terminal or Files, on a server you choose")
            enabled: topBar.composeEnabled
            menuShown: composeMenu.shown
            onClicked: composeMenu.popup(compose, 0, compose.height)
        }
    }

    Component {
        id: addServerButton

        TopBarButton {
            symbol: "plus"
            text: qsTr("Add Server")
            help: qsTr("Add a server (Ctrl+Shift+N)")
            onClicked: bar.addServer()
        }
    }

    Component {
        id: bellButton

        MuteBell {
            id: bell

            size: 15
            implicitWidth: 28
            implicitHeight: 28
            hoverEnabled: true
            opacity: enabled ? 1 : 0.4

            background: Rectangle {
                radius: height / 2
                color: Env.colors.text
                opacity: bell.pressed ? 0.16 : bell.hovered ? 0.08 : 0
            }
        }
    }

    // The bell's entry of the More menu: the mute choices as a submenu.
    Component {
        id: notificationsSubmenu

        NotificationsMenu {}
    }

    Component {
        id: keysButton

        TopBarButton {
            symbol: "key"
            text: qsTr("SSH Keys")
            help: qsTr("SSH Keys")
            onClicked: topBar.showPage("keys")
        }
    }

    Component {
        id: serversButton

        TopBarButton {
            symbol: "square.grid.2x2"
            text: qsTr("Servers Overview")
            help: qsTr("Servers Overview")
            onClicked: topBar.showPage("servers")
        }
    }

    // Made the first time it is asked for.
    Loader {
        id: composeMenu

        readonly property bool shown: item !== null && item.visible

        function popup(at, x, y) {
            active = true
            item.popup(at, x, y)
        }

        active: false

        sourceComponent: Menu {
            objectName: "composeMenu"

            MenuItem { objectName: "compose:chat"; text: qsTr("New Chat…"); onTriggered: topBar.startNew("chat") }
            MenuItem { objectName: "compose:terminal"; text: qsTr("New Terminal…"); onTriggered: topBar.startNew("terminal") }
            MenuItem { objectName: "compose:files"; text: qsTr("New Files…"); onTriggered: topBar.startNew("files") }
        }
    }

    Menu {
        id: moreMenu

        objectName: "moreMenu"

        Instantiator {
            model: topBar.hidden

            delegate: MenuItem {
                required property string modelData
                // The bell's submenu, standing in for this item in the menu.
                property Menu submenu: null

                objectName: "more:" + modelData
                text: {
                    switch (modelData) {
                    case "compose": return qsTr("New")
                    case "addServer": return qsTr("Add Server")
                    case "bell": return qsTr("Notifications")
                    case "keys": return qsTr("SSH Keys")
                    default: return qsTr("Servers Overview")
                    }
                }
                enabled: modelData !== "compose" || topBar.composeEnabled
                onTriggered: {
                    switch (modelData) {
                    case "compose": composeMenu.popup(more, 0, more.height); break
                    case "addServer": bar.addServer(); break
                    default: topBar.showPage(modelData)
                    }
                }
            }

            onObjectAdded: (index, object) => {
                if (object.modelData === "bell") {
                    object.submenu = notificationsSubmenu.createObject(moreMenu)
                    moreMenu.insertMenu(index, object.submenu)
                } else {
                    moreMenu.insertItem(index, object)
                }
            }
            onObjectRemoved: (index, object) => object.submenu ? moreMenu.removeMenu(object.submenu)
                                                              : moreMenu.removeItem(object)
        }
    }
}
