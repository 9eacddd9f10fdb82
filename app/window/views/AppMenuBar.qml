import QtQuick
import QtQuick.Controls
import Vantle.Window

// The app's menus, drawn in every window from the app's commands and what the window publishes.
// A window starts with the menus' titles and an action for each command's keys; each menu makes
// its items the first time it opens.
MenuBar {
    id: bar

    required property MenuBarModel commands

    // What each menu holds (see CommandMenu).
    readonly property var appEntries: ["about", "checkForUpdates", {menu: muteMenu}, "-", "settings", "-", "quit"]
    readonly property var fileEntries: ["newChat", "newTerminal", "newBrowserTab", "newFiles", "files", "addServer", "-",
        "forkChat", "readChat", "-", "closeWindow"]
    // The text keys are the focused field's own: these items show them and bind none.
    readonly property var editEntries: ["edit.cut", "edit.copy", "edit.paste", "edit.selectAll", "-", {menu: findMenu}]
    readonly property var findEntries: ["find.find", "find.next", "find.previous", "find.useSelection"]
    readonly property var viewEntries: ["refreshAll", "reconnectAll", "-", "toggleSidebar", "-", "togglePane",
        "layout.chatOnly", "layout.half", "layout.paneOnly", "-", "zoomIn", "zoomOut", "actualSize", "zoomToFit", "-",
        "servers", "keys", "access", "-", {items: recentItems}, "recent.next", "recent.previous"]

    // Escape that closes a menu leaves the bar at rest, ready for a click on any title.
    MenuBarSettler {
        menuBar: bar
    }

    function entryOf(commandID, revision) {
        return commands.entry(commandID)
    }

    // The commands of the app rather than of the window: their keys reach them from the window in
    // front even while a sheet or a popover is open in it, which holds back the window's own keys.
    readonly property var appWideEntries: ["settings", "quit"]

    // The keys of every command, from the start: the items the menus make show them.
    Instantiator {
        model: bar.appEntries.concat(bar.fileEntries, bar.findEntries, bar.viewEntries)
                   .filter(entry => typeof entry === "string" && entry !== "-" && !bar.appWideEntries.includes(entry))

        delegate: Action {
            required property string modelData
            readonly property var entry: bar.entryOf(modelData, bar.commands.revision)

            shortcut: entry.shortcut || ""
            enabled: entry.enabled
            onTriggered: bar.commands.run(modelData)
        }
    }

    Instantiator {
        model: bar.appWideEntries

        delegate: Shortcut {
            required property string modelData
            readonly property var entry: bar.entryOf(modelData, bar.commands.revision)

            sequence: entry.shortcut || ""
            context: Qt.ApplicationShortcut
            // Only the window in front owns the key, so that no two windows claim it.
            enabled: entry.enabled === true && bar.Window.active
            onActivated: bar.commands.run(modelData)
        }
    }

    // The keys of the recent chats.
    Instantiator {
        model: bar.commands.recentItems

        delegate: Action {
            required property var modelData

            shortcut: modelData.shortcut
            enabled: modelData.enabled
            onTriggered: bar.commands.run(modelData.id)
        }
    }

    CommandMenu {
        objectName: "appMenu"
        title: qsTr("&Vantle")
        commands: bar.commands
        entries: bar.appEntries
    }

    CommandMenu {
        objectName: "fileMenu"
        title: qsTr("&File")
        commands: bar.commands
        entries: bar.fileEntries
    }

    CommandMenu {
        objectName: "editMenu"
        title: qsTr("&Edit")
        commands: bar.commands
        entries: bar.editEntries
        onAboutToShow: bar.commands.noteEditTarget()
    }

    CommandMenu {
        objectName: "viewMenu"
        title: qsTr("&View")
        commands: bar.commands
        entries: bar.viewEntries
    }

    Component {
        id: findMenu

        CommandMenu {
            objectName: "findMenu"
            title: qsTr("Find")
            entries: bar.findEntries
        }
    }

    Component {
        id: muteMenu

        CommandMenu {
            id: mute

            objectName: "muteMenu"
            title: qsTr("Mute Notifications")

            Instantiator {
                active: mute.made
                model: bar.commands.muteItems

                // The three ways to mute, or the mute's end as a heading over "Unmute".
                delegate: MenuItem {
                    required property var modelData

                    objectName: modelData.section ? "muteHeading" : "muteItem." + modelData.id
                    text: modelData.text
                    enabled: modelData.enabled
                    font.bold: modelData.section
                    onTriggered: bar.commands.run(modelData.id)
                }

                onObjectAdded: (index, object) => mute.insertItem(index, object)
                onObjectRemoved: (index, object) => mute.removeItem(object)
            }
        }
    }

    // The recent chats in the View menu, above its last two items.
    Component {
        id: recentItems

        Instantiator {
            id: recents

            required property Menu menu

            model: bar.commands.recentItems

            delegate: KeyedMenuItem {
                required property var modelData

                objectName: "command." + modelData.id
                keys: modelData.shortcut
                action: Action {
                    text: modelData.text
                    enabled: modelData.enabled
                    onTriggered: bar.commands.run(modelData.id)
                }
            }

            onObjectAdded: (index, object) => recents.menu.insertItem(recents.menu.count - 2, object)
            onObjectRemoved: (index, object) => recents.menu.removeItem(object)
        }
    }
}
