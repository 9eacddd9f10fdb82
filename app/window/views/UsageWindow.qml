import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window
import Vantle.Usage

// The one Usage window: what the agents on every server used and would cost, per period.
AppWindow {
    id: window

    objectName: "usageWindow"
    title: qsTr("Usage")
    width: 560
    height: 760

    MenuBarModel {
        id: commands

        window: window
    }

    menuBar: AppMenuBar {
        commands: commands
    }

    Item {
        objectName: "content"
        anchors.fill: parent

        UsageView {
            anchors.fill: parent
            onOpenChat: (serverID, sessionID) => Windows.openChat(serverID, sessionID)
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
