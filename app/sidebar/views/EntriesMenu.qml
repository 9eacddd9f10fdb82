import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar

// A menu laid out from a model's entries (buttons, dividers, toggles, submenus) ahead of any
// items declared inside it. An entry's plain-letter key runs it while the menu is open.
Menu {
    id: menu

    // The entries, as a menu model gives them (kind, action, text, symbol, key, enabled, ...).
    property var entries: []
    // The symbol of this menu's item when it is another menu's submenu.
    property string symbol
    // How many items in front were made from the entries.
    property int made: 0
    // What was made, held here so that the script engine never collects a piece the menu still
    // shows.
    property var pieces: []

    signal triggeredAction(string action)

    function rebuild() {
        for (let i = menu.made - 1; i >= 0; --i) {
            const sub = menu.menuAt(i)
            if (sub) {
                menu.takeMenu(i)
                sub.destroy()
            } else {
                const item = menu.takeItem(i)
                if (item)
                    item.destroy()
            }
        }
        menu.made = 0
        menu.pieces = []
        let at = 0
        const keep = piece => {
            menu.pieces.push(piece)
            return piece
        }
        for (const entry of menu.entries) {
            if (entry.kind === "divider") {
                menu.insertItem(at++, keep(divider.createObject(null)))
            } else if (entry.kind === "submenu") {
                if (entry.entries.length === 0)
                    continue
                // Made from this very file, which cannot name itself as a type.
                const sub = keep(Qt.createComponent("EntriesMenu.qml").createObject(null, {title: entry.text,
                                                                                       symbol: entry.symbol || "",
                                                                                       entries: entry.entries,
                                                                                       enabled: entry.enabled}))
                sub.triggeredAction.connect(menu.triggeredAction)
                menu.insertMenu(at++, sub)
            } else {
                menu.insertItem(at++, keep(button.createObject(null, {entry: entry})))
            }
        }
        menu.made = at
        menu.fit()
    }

    // Wide enough for the longest entry (the style's own width otherwise).
    function fit() {
        let widest = 0
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item)
                widest = Math.max(widest, item.implicitWidth)
        }
        menu.width = Math.ceil(Math.max(menu.implicitWidth, widest))
    }

    onEntriesChanged: rebuild()
    Component.onCompleted: rebuild()

    Component {
        id: divider

        MenuSeparator {}
    }

    Component {
        id: button

        SymbolMenuItem {
            property var entry

            objectName: "entry:" + entry.action
            text: entry.text.replace(/&/g, "&&")
            title: entry ? entry.text : ""
            symbol: entry ? entry.symbol : ""
            key: entry ? entry.key : ""
            destructive: entry ? entry.destructive === true : false
            onImplicitWidthChanged: if (menu) menu.fit()
            enabled: entry.enabled
            checkable: entry.kind === "toggle"
            checked: entry.checked
            onTriggered: menu.triggeredAction(entry.action)
        }
    }

    // A submenu's item lines up with the entries: its symbol (when the submenu has one) and title
    // in their columns.
    delegate: SymbolMenuItem {
        symbol: subMenu && subMenu.symbol !== undefined ? subMenu.symbol : ""
    }

    // A plain letter runs the entry that has it as its key.
    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: Window.window ? contentHeight + menu.topPadding + menu.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: menu.currentIndex
        focus: true
        Keys.onPressed: event => {
            // The Delete key runs an entry whose key is "delete".
            const letter = event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace ? "delete" : event.text.toLowerCase()
            if ((letter.length !== 1 && letter !== "delete") || event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
                return
            for (const entry of menu.entries) {
                if (entry.kind === "button" && entry.key === letter && entry.enabled) {
                    event.accepted = true
                    menu.triggeredAction(entry.action)
                    menu.close()
                    return
                }
            }
        }
        ScrollIndicator.vertical: ScrollIndicator {}
    }
}
