import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Terminal

// The hosted terminal emulator view of one terminal model, padded 12 left and right and 6 above
// and below, in the terminal's colours, with its context menu and a short flash for the bell.
// The terminal screen embeds it; so can any view that shows a terminal (a chat's side pane, an
// agent's sign-in).
Item {
    id: host

    required property TerminalModel model
    property real fontSize: 13
    property bool remembersSize: true
    property bool inChatPane: false
    readonly property alias view: view

    // "Save as Snippet…" with the selection's trimmed text.
    signal saveSnippet(string text)

    Rectangle {
        anchors.fill: parent
        color: Env.colors.terminal
    }

    TerminalView {
        id: view

        objectName: "terminalView"
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        model: host.model
        fontSize: host.fontSize
        remembersSize: host.remembersSize
        inChatPane: host.inChatPane
        foreground: Env.colors.text
        background: Env.colors.terminal
        selectionColor: Qt.rgba(Env.colors.accent.r, Env.colors.accent.g, Env.colors.accent.b, 0.35)

        onSaveSnippet: text => host.saveSnippet(text)
        onBell: flash.restart()
        onContextMenuRequested: position => {
            menu.snippetEnabled = view.canSaveSnippet()
            menu.copyEnabled = view.hasSelection
            menu.popup(view, position)
        }
    }

    Rectangle {
        id: bellFlash

        objectName: "bellFlash"
        anchors.fill: parent
        color: Env.colors.text
        opacity: 0

        SequentialAnimation {
            id: flash

            NumberAnimation { target: bellFlash; property: "opacity"; to: 0.12; duration: 40 }
            NumberAnimation { target: bellFlash; property: "opacity"; to: 0; duration: 160 }
        }
    }

    Menu {
        id: menu

        property bool copyEnabled: false
        property bool snippetEnabled: false

        objectName: "terminalMenu"

        MenuItem {
            text: qsTr("Copy")
            enabled: menu.copyEnabled
            onTriggered: view.copy()
        }
        MenuItem {
            text: qsTr("Paste")
            onTriggered: view.paste()
        }
        MenuItem {
            text: qsTr("Select All")
            onTriggered: view.selectAll()
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Save as Snippet…")
            enabled: menu.snippetEnabled
            onTriggered: view.saveSelectionAsSnippet()
        }
        onClosed: view.forceActiveFocus()
    }
}
