import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.ChatActions

// A context menu built from the entries the action host gives (a chat's, a terminal's or a Files
// view's): titles with their symbols and bare-key shortcuts, dividers and one level of submenus.
// Choosing an entry hands it back to the host, which raises or carries it out.
Menu {
    id: menu

    required property SessionActionHost host
    // The entries as the host's chatMenu, terminalMenu or filesMenu gave them.
    property var entries: []
    // The widest entry: the menu is as wide as it, so no title runs into its key.
    property real widest: 0

    width: Math.max(implicitWidth, widest + leftPadding + rightPadding)

    // Items are made in the menu's list (an item, so they are in the scene from the start); the
    // menu then places them.
    function fill(target, list) {
        for (let i = 0; i < list.length; ++i) {
            const entry = list[i]
            if (entry.kind === "divider") {
                target.addItem(separator.createObject(target.contentItem))
            } else if (entry.kind === "submenu") {
                const sub = submenu.createObject(target, { title: entry.title, enabled: entry.enabled })
                fill(sub, entry.children)
                target.addMenu(sub)
            } else {
                const row = item.createObject(target.contentItem, { entry: entry })
                target.widest = Math.max(target.widest, row.implicitWidth)
                target.addItem(row)
            }
        }
    }

    Component.onCompleted: fill(menu, entries)

    Component {
        id: separator

        MenuSeparator {}
    }

    Component {
        id: submenu

        Menu {
            property real widest: 0

            width: Math.max(implicitWidth, widest + leftPadding + rightPadding)
        }
    }

    Component {
        id: item

        MenuItem {
            id: row

            property var entry

            objectName: "entry:" + entry.title
            // The entry's bare key works while the menu is open (the menu goes when it closes).
            action: Action {
                text: row.entry.title
                enabled: row.entry.enabled
                shortcut: row.entry.key.length > 0 ? row.entry.key : undefined
                onTriggered: menu.host.choose(row.entry.path)
            }
            ToolTip.visible: hovered && entry.help.length > 0
            ToolTip.text: entry.help

            contentItem: Item {
                implicitWidth: label.implicitWidth + keyLabel.implicitWidth + 24
                implicitHeight: label.implicitHeight

                SymbolLabel {
                    id: label

                    anchors.verticalCenter: parent.verticalCenter
                    title: row.entry.title
                    systemImage: row.entry.symbol
                    color: row.entry.destructive ? Env.colors.red : Env.colors.text
                    opacity: row.enabled ? 1 : 0.45
                }

                Label {
                    id: keyLabel

                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.entry.key.toUpperCase()
                    textFormat: Text.PlainText
                    color: Env.colors.secondaryText
                    font.pixelSize: 11
                }
            }
        }
    }
}
