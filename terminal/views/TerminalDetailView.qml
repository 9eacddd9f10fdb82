import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers
import Vantle.Terminal

// The terminal a selection names (a server and its terminal id): its screen once the model is
// there, else the login guidance or "Connecting…". The Terminal window, the main window's detail
// area and a chat's side pane show it.
Item {
    id: detail

    property string serverID
    property string terminalID
    property bool inChatPane: false
    readonly property alias slot: slot
    readonly property var documentZoom: screen.item ? screen.item.documentZoom : null
    readonly property string windowTitle: screen.item ? screen.item.windowTitle : qsTr("Terminal")

    TerminalSlot {
        id: slot

        serverID: detail.serverID
        terminalID: detail.terminalID
    }

    Loader {
        id: screen

        objectName: "terminalContent"
        anchors.fill: parent
        active: slot.model !== null
        sourceComponent: Component {
            TerminalScreen {
                model: slot.model
                serverID: detail.serverID
                inChatPane: detail.inChatPane
            }
        }
    }

    LoginNeededView {
        objectName: "loginNeeded"
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 460)
        visible: slot.shows === "login"
        serverID: detail.serverID
    }

    Column {
        objectName: "connecting"
        anchors.centerIn: parent
        spacing: 8
        visible: slot.shows === "connecting"

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
            width: 24
            height: 24
        }
        Label {
            text: qsTr("Connecting…")
            color: Env.colors.secondaryText
        }
    }
}
