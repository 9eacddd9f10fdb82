import QtQml
import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers
import Vantle.Sidebar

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
            onClicked: composeMenu.popup(compose, 0, compose.height)
        }
    }

    Component {
        id: addServerButton

        TopBarButton {
            symbol: "plus"
            text: qsTr("Add Server")
            help: qsTr("Add a server (⇧⌘N)")
            onClicked: bar.addServer()
        }
    }

    Component {
        id: bellButton

        TopBarButton {
            id: bell

            symbol: topBar.mute && topBar.mute.muted ? "bell.slash" : "bell"
            symbolSize: 15
            text: qsTr("Notifications")
            help: topBar.mute && topBar.mute.muted ? topBar.mute.label : qsTr("Notifications")
            onClicked: bellMenu.popup(bell, 0, bell.height)
        }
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

    Menu {
        id: composeMenu

        objectName: "composeMenu"

        MenuItem { text: qsTr("New Chat…"); onTriggered: topBar.startNew("chat") }
        MenuItem { text: qsTr("New Terminal…"); onTriggered: topBar.startNew("terminal") }
        MenuItem { text: qsTr("New Files…"); onTriggered: topBar.startNew("files") }
    }

    Menu {
        id: bellMenu

        objectName: "bellMenu"

        Instantiator {
            model: topBar.mute ? topBar.mute.choices : []

            delegate: MenuItem {
                required property int index
                required property string modelData

                text: modelData
                onTriggered: topBar.mute.choose(index)
            }

            onObjectAdded: (index, object) => bellMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => bellMenu.removeItem(object)
        }

        MenuItem {
            text: qsTr("Turn Notifications On")
            enabled: topBar.mute ? topBar.mute.muted : false
            onTriggered: topBar.mute.unmute()
        }
    }

    Menu {
        id: moreMenu

        objectName: "moreMenu"

        Instantiator {
            model: topBar.hidden

            delegate: MenuItem {
                required property string modelData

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
                    case "bell": bellMenu.popup(more, 0, more.height); break
                    default: topBar.showPage(modelData)
                    }
                }
            }

            onObjectAdded: (index, object) => moreMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => moreMenu.removeItem(object)
        }
    }
}
