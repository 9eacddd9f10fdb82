import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers
import Vantle.Window

// A Terminal window for one value (a server and its terminalID); without a value it shows nothing.
// Its content comes with its own module; until then the window names what it shows.
AppWindow {
    id: window

    property string serverID
    property string terminalID

    objectName: "terminalWindow"
    title: qsTr("Terminal")
    width: 760
    height: 520

    MenuBarModel {
        id: commands

        window: window
    }

    menuBar: AppMenuBar {
        commands: commands
    }

    ServerRecord {
        id: server

        serverID: window.serverID
    }

    Item {
        objectName: "content"
        anchors.fill: parent
        visible: window.serverID.length > 0 && window.terminalID.length > 0

        SolidCanvas {
            anchors.fill: parent
        }

        ContentUnavailable {
            anchors.centerIn: parent
            systemImage: "apple.terminal"
            title: qsTr("Terminal")
            description: server.name
        }
    }

    UpdateRequiredCover {
        anchors.fill: parent
    }

    CommandDialogs {
        commands: commands
    }
}
