import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers
import Vantle.Window

// A Chat window for one value (a server and its sessionID); without a value it shows nothing.
// Its content comes with its own module; until then the window names what it shows.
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
        visible: window.serverID.length > 0 && window.sessionID.length > 0

        SolidCanvas {
            anchors.fill: parent
        }

        ContentUnavailable {
            anchors.centerIn: parent
            systemImage: "bubble.left"
            title: qsTr("Chat")
            description: server.name
        }
    }

    CommandDialogs {
        commands: commands
    }
}
