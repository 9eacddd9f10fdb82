import QtQuick
import QtQuick.Controls
import Vantle.Window

// The app's menus, drawn in every window from the app's commands and what the window publishes.
MenuBar {
    id: bar

    required property MenuBarModel commands

    // Each menu (and submenu) is as wide as its widest item, title and shortcut together, as
    // desktop menus are; the base style gives every menu one fixed width.
    function fit(menu) {
        menu.width = Qt.binding(() => {
            let widest = 0
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i)
                if (item)
                    widest = Math.max(widest, item.implicitWidth)
            }
            return Math.max(menu.implicitWidth, widest + menu.leftPadding + menu.rightPadding)
        })
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.subMenu)
                fit(item.subMenu)
        }
    }

    Component.onCompleted: {
        for (let i = 0; i < count; ++i)
            fit(menuAt(i))
    }

    Menu {
        id: appMenu

        objectName: "appMenu"
        title: qsTr("Vantle")

        CommandItem { commands: bar.commands; commandID: "about" }
        CommandItem { commands: bar.commands; commandID: "checkForUpdates" }

        Menu {
            id: muteMenu

            objectName: "muteMenu"
            title: qsTr("Mute Notifications")

            Instantiator {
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

                onObjectAdded: (index, object) => muteMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => muteMenu.removeItem(object)
            }
        }

        MenuSeparator {}
        CommandItem { commands: bar.commands; commandID: "settings" }
        MenuSeparator {}
        CommandItem { commands: bar.commands; commandID: "quit" }
    }

    Menu {
        objectName: "fileMenu"
        title: qsTr("File")

        CommandItem { commands: bar.commands; commandID: "newChat" }
        CommandItem { commands: bar.commands; commandID: "newTerminal" }
        CommandItem { commands: bar.commands; commandID: "newBrowserTab" }
        CommandItem { commands: bar.commands; commandID: "newFiles" }
        CommandItem { commands: bar.commands; commandID: "files" }
        CommandItem { commands: bar.commands; commandID: "addServer" }
        MenuSeparator {}
        CommandItem { commands: bar.commands; commandID: "forkChat" }
        CommandItem { commands: bar.commands; commandID: "readChat" }
        MenuSeparator {}
        CommandItem { commands: bar.commands; commandID: "closeWindow" }
    }

    Menu {
        objectName: "editMenu"
        title: qsTr("Edit")

        Menu {
            title: qsTr("Find")

            CommandItem { commands: bar.commands; commandID: "find.find" }
            CommandItem { commands: bar.commands; commandID: "find.next" }
            CommandItem { commands: bar.commands; commandID: "find.previous" }
            CommandItem { commands: bar.commands; commandID: "find.useSelection" }
        }
    }

    Menu {
        id: viewMenu

        objectName: "viewMenu"
        title: qsTr("View")

        CommandItem { commands: bar.commands; commandID: "refreshAll" }
        CommandItem { commands: bar.commands; commandID: "reconnectAll" }
        MenuSeparator {}
        CommandItem { commands: bar.commands; commandID: "toggleSidebar" }
        MenuSeparator {}
        CommandItem { commands: bar.commands; commandID: "togglePane" }
        CommandItem { commands: bar.commands; commandID: "layout.chatOnly" }
        CommandItem { commands: bar.commands; commandID: "layout.half" }
        CommandItem { commands: bar.commands; commandID: "layout.paneOnly" }
        MenuSeparator {}
        CommandItem { commands: bar.commands; commandID: "zoomIn" }
        CommandItem { commands: bar.commands; commandID: "zoomOut" }
        CommandItem { commands: bar.commands; commandID: "actualSize" }
        CommandItem { commands: bar.commands; commandID: "zoomToFit" }
        MenuSeparator {}
        CommandItem { commands: bar.commands; commandID: "servers" }
        CommandItem { commands: bar.commands; commandID: "keys" }
        CommandItem { commands: bar.commands; commandID: "access" }
        MenuSeparator {}

        Instantiator {
            model: bar.commands.recentItems

            delegate: KeyedMenuItem {
                required property var modelData

                objectName: "command." + modelData.id
                keys: modelData.shortcut
                action: Action {
                    text: modelData.text
                    shortcut: modelData.shortcut
                    enabled: modelData.enabled
                    onTriggered: bar.commands.run(modelData.id)
                }
            }

            onObjectAdded: (index, object) => viewMenu.insertItem(viewMenu.count - 2, object)
            onObjectRemoved: (index, object) => viewMenu.removeItem(object)
        }

        CommandItem { commands: bar.commands; commandID: "recent.next" }
        CommandItem { commands: bar.commands; commandID: "recent.previous" }
    }
}
