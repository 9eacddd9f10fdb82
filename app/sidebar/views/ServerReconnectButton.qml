import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Sidebar

// The trailing control of a server's row: the reachability mark while the link is up, resting or
// waiting for an unlock; a spinner while connecting or reconnecting from here; else a button that
// reconnects now.
Item {
    id: control

    property ServerConnection connection
    readonly property string mode: reconnect.mode

    implicitWidth: 24
    implicitHeight: 24

    ServerReconnectState {
        id: reconnect
        connection: control.connection
    }

    ServerReachability {
        objectName: "reachability"
        anchors.centerIn: parent
        connection: control.connection
        visible: reconnect.mode === "reachability"
    }

    Spinner {
        objectName: "connectingSpinner"
        anchors.centerIn: parent
        size: 13
        color: Env.colors.accent
        visible: reconnect.mode === "spinner"
        Accessible.name: qsTr("Connecting")
    }

    Item {
        objectName: "reconnectButton"
        anchors.fill: parent
        visible: reconnect.mode === "button"

        Symbol {
            anchors.centerIn: parent
            name: "arrow.clockwise"
            size: 11
            color: Env.colors.accent
        }

        HoverHandler {
            id: hover
        }

        TapHandler {
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: reconnect.reconnect()
        }

        ToolTip.visible: hover.hovered
        ToolTip.text: qsTr("Reconnect now")
        ToolTip.delay: 600
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Reconnect")
    }
}
