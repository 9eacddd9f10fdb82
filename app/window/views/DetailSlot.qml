import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window

// The place of a detail view whose module is still to come: what is chosen, and on which server.
Item {
    id: slot

    property string kind
    property string serverName

    objectName: "detailSlot"

    readonly property var looks: ({
        chat: ["bubble.left", qsTr("Chat")],
        draft: ["square.and.pencil", qsTr("New Chat")],
        terminal: ["apple.terminal", qsTr("Terminal")],
        files: ["folder", qsTr("Files")],
        browser: ["globe", qsTr("Browser")],
        keys: ["key", qsTr("SSH Keys")],
        access: ["square.grid.2x2", qsTr("Access Grid")]
    })
    readonly property var look: looks[kind] || ["questionmark.circle", kind]

    ContentUnavailable {
        objectName: "slotLabel"
        anchors.centerIn: parent
        systemImage: slot.look[0]
        title: slot.look[1]
        description: slot.serverName
    }
}
