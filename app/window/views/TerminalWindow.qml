import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers
import Vantle.Window
import Vantle.Terminal

// A Terminal window for one value (a server and its terminalID): the terminal's screen, titled
// with the terminal's title; without a value it shows nothing.
AppWindow {
    id: window

    property string serverID
    property string terminalID

    objectName: "terminalWindow"
    title: content.visible ? detail.windowTitle : qsTr("Terminal")
    width: 760
    height: 520

    MenuBarModel {
        id: commands

        window: window
        documentZoom: detail.documentZoom
    }

    menuBar: AppMenuBar {
        commands: commands
    }

    Item {
        id: content

        objectName: "content"
        anchors.fill: parent
        visible: window.serverID.length > 0 && window.terminalID.length > 0

        SolidCanvas {
            anchors.fill: parent
        }

        TerminalDetailView {
            id: detail

            anchors.fill: parent
            serverID: window.serverID
            terminalID: window.terminalID
        }
    }

    UpdateRequiredCover {
        anchors.fill: parent
    }

    CommandDialogs {
        commands: commands
    }

    // A window restored larger than its screen, or moved to a smaller one, is fitted to it.
    WindowFitting {}
}
