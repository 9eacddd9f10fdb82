import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers
import Vantle.Window
import Vantle.ChatWindow
import Vantle.Files

// A Chat window for one value (a server and its sessionID); without a value it shows nothing.
AppWindow {
    id: window

    property string serverID
    property string sessionID

    objectName: "sessionWindow"
    title: qsTr("Chat")
    width: 760
    height: 680

    MenuBarModel {
        id: commands

        window: window
        chatFind: chatSlot.chatFindCommand
        paneLayout: chatSlot.paneLayoutCommand
        documentZoom: chatSlot.documentZoom
    }

    menuBar: AppMenuBar {
        commands: commands
    }

    ServerRecord {
        id: server

        serverID: window.serverID
    }

    ChatSlotView {
        id: chatSlot

        objectName: "content"
        anchors.fill: parent
        visible: window.serverID.length > 0 && window.sessionID.length > 0
        serverID: window.serverID
        chatID: window.sessionID
        pageSource: Windows.moduleViewSource("browserPage")
        filesComponent: Component {
            FilesView {}
        }
    }

    // While an update is required a sheet that cannot be closed blocks the window.
    UpdateRequiredCover {
        anchors.fill: parent
    }

    CommandDialogs {
        commands: commands
    }

    // A window restored larger than its screen, or moved to a smaller one, is fitted to it.
    WindowFitting {}

    // This device's login password, asked over this window when it was in front as the ask began.
    OwnerPromptHost {}
}
