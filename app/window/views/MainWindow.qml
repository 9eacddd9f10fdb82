import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.Window

// The main window: the app's menus over the root view (the sidebar beside the detail area).
AppWindow {
    id: window

    objectName: "mainWindow"
    title: rootView.model.windowTitle
    width: 1100
    height: 720
    minimumWidth: 480
    minimumHeight: 220

    // Where this window keeps its remembered selection.
    property string restorationKey: "main"
    readonly property alias root: rootView

    MenuBarModel {
        id: commands

        window: window
        toggleSidebar: function() { rootView.model.toggleSidebar() }
        chatFind: rootView.chatFindCommand
        paneLayout: rootView.paneLayoutCommand
        documentZoom: rootView.documentZoom
        // The chat the detail area shows: the menu bar's chat commands act on it.
        actions: rootView.model.actions
        chatServerID: rootView.model.detailKind === "chat" && !rootView.model.detailIsDraft
                      ? rootView.model.detailServerID : ""
        chatSessionID: rootView.model.detailKind === "chat" && !rootView.model.detailIsDraft
                       ? rootView.model.detailChatID : ""
    }

    menuBar: AppMenuBar {
        commands: commands
    }

    RootView {
        id: rootView

        anchors.fill: parent
        restorationKey: window.restorationKey
    }

    // While an update is required a sheet that cannot be closed blocks the window.
    UpdateRequiredCover {
        anchors.fill: parent
    }

    CommandDialogs {
        commands: commands
    }

    // This device's login password, asked before a saved secret is shown.
    OwnerPromptHost {
        takesTheRest: true
    }

    onVisibleChanged: visible ? rootView.model.appearIn(window) : rootView.model.disappear()
    onActiveChanged: rootView.model.setActive(active)
    Component.onCompleted: if (visible) rootView.model.appearIn(window)

    // A window restored larger than its screen, or moved to a smaller one, is fitted to it.
    WindowFitting {}
}
