import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Sidebar

// The server row's context menu: the server's actions, then its colour and icon.
EntriesMenu {
    id: menu

    property AppModel app
    property string serverID

    // A sheet of the server ("setUp", "logIn", "renameServer", "editConnection",
    // "checkIdentity", "icon").
    signal present(string sheet)
    // "Remove Server…": the sidebar asks for confirmation.
    signal remove()
    // "Custom…" of the colour submenu.
    signal customColor()

    objectName: "serverMenu"
    entries: menuModel.entries
    onTriggeredAction: action => menuModel.trigger(action)

    ServerMenuModel {
        id: menuModel

        app: menu.app
        serverID: menu.serverID
        onPresent: sheet => menu.present(sheet)
        onRemove: menu.remove()
    }

    MenuSeparator {}

    ServerColorMenu {
        app: menu.app
        serverID: menu.serverID
        onCustomRequested: menu.customColor()
    }

    MenuItem {
        objectName: "iconItem"
        text: qsTr("Icon…")
        onTriggered: menu.present("icon")
    }
}
