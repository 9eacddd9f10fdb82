import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers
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

    // A button entry as the menu lays it out.
    function button(action, text, symbol, enabled) {
        return {kind: "button", action: action, text: text, symbol: symbol, key: "", enabled: enabled,
                destructive: false, checked: false, entries: []}
    }

    // The recovery actions of a server that refused the login, where the server's items place
    // them (right after "Log In…"): what the last key login found, trying the keys it did not
    // offer, copying a key from another device, logging in with one chosen key, this device's key
    // to copy and getting a key from the phone.
    function loginRefusedEntries() {
        const out = []
        for (const line of login.outcomeLines)
            out.push(button("", line, "", false))
        if (login.canTryRest)
            out.push(button("login.tryRest", qsTr("Try the Rest"), "arrow.clockwise", true))
        for (let i = 0; i < login.copyTitles.length; ++i)
            out.push(button("login.copy." + i, login.copyTitles[i], "arrow.down.doc", true))
        if (login.keyTitles.length > 0) {
            const keys = []
            for (let i = 0; i < login.keyTitles.length; ++i)
                keys.push(button("login.key." + i, login.keyTitles[i], "", true))
            out.push({kind: "submenu", action: "login.keys", text: qsTr("Use a Specific Key…"), symbol: "key", key: "",
                      enabled: login.keysMenuEnabled, destructive: false, checked: false, entries: keys})
        }
        if (login.deviceKeyLine.length > 0)
            out.push(button("login.copyDeviceKey", qsTr("Copy This Computer's Key"), "doc.on.doc", true))
        out.push(button("login.keyFromPhone", qsTr("Get a Key from Another Device"), "arrow.down.doc", true))
        return out
    }

    function runLogin(action) {
        if (action === "login.tryRest")
            login.tryRest()
        else if (action.startsWith("login.copy."))
            login.copyFromElsewhere(Number(action.slice("login.copy.".length)))
        else if (action.startsWith("login.key."))
            login.useKey(Number(action.slice("login.key.".length)))
        else if (action === "login.copyDeviceKey")
            Clipboard.copy(login.deviceKeyLine, false)
        else if (action === "login.keyFromPhone")
            login.getKeyFromOtherDevice()
    }

    objectName: "serverMenu"
    entries: {
        const out = []
        for (const entry of menuModel.entries) {
            if (entry.kind === "submenu" && entry.action === "loginRefused")
                out.push(...menu.loginRefusedEntries())
            else
                out.push(entry)
        }
        return out
    }
    onTriggeredAction: action => action.startsWith("login.") ? menu.runLogin(action) : menuModel.trigger(action)

    LoginPanel {
        id: login

        serverID: menu.serverID
    }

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

    SymbolMenuItem {
        objectName: "iconItem"
        text: qsTr("Icon…")
        onTriggered: menu.present("icon")
    }
}
