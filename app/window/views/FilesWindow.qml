import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers
import Vantle.Window

// A Files window for one value (a server and its itemID); without a value it shows nothing.
// Its content comes with its own module; until then the window names what it shows.
AppWindow {
    id: window

    property string serverID
    property string itemID

    objectName: "filesWindow"
    title: qsTr("Files")
    width: 1180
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
        visible: window.serverID.length > 0 && window.itemID.length > 0

        SolidCanvas {
            anchors.fill: parent
        }

        ContentUnavailable {
            anchors.centerIn: parent
            systemImage: "folder"
            title: qsTr("Files")
            description: server.name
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
