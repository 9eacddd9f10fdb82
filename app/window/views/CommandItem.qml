import QtQuick
import QtQuick.Controls
import Vantle.Window

// One menu-bar entry drawn from the app's commands: its title, key sequence (shown beside it),
// enabled and check state follow the commands; choosing it runs the command. Its keys are the menu
// bar's: they work before the menu was ever opened.
KeyedMenuItem {
    id: item

    property string commandID
    property MenuBarModel commands
    readonly property var entry: read(commands ? commands.revision : 0)

    function read(revision) {
        return commands ? commands.entry(commandID) : ({ text: "", enabled: false })
    }

    objectName: "command." + commandID
    keys: entry.shortcut || ""

    action: Action {
        text: item.entry.text
        enabled: item.entry.enabled
        checkable: item.entry.checkable || false
        checked: item.entry.checked || false
        onTriggered: item.commands.run(item.commandID)
    }
}
