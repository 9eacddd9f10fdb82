import QtQuick
import Vantle.Ui
import Vantle.Sidebar

// How the link to a server stands: a dot (grey: not connected, green: reachable), a spinner while
// connecting, a symbol for a failed link (lock, crossed network, turning arrows, warning), or the
// ring of a link at rest. The failure's message is not shown here.
Item {
    id: reachability

    property ServerConnection connection
    readonly property string kind: state.kind

    implicitWidth: 14
    implicitHeight: 14

    ServerReachabilityState {
        id: state
        connection: reachability.connection
    }

    Rectangle {
        objectName: "reachabilityDot"
        anchors.centerIn: parent
        width: 7
        height: 7
        radius: 3.5
        visible: state.kind === "idle" || state.kind === "reachable"
        color: SidebarLook.color(state.color, Env.dark, Env.colors.accent, Env.colors.secondaryText)
        Accessible.name: state.accessibilityLabel
    }

    Spinner {
        objectName: "reachabilitySpinner"
        anchors.centerIn: parent
        size: 10
        visible: state.kind === "connecting"
    }

    Symbol {
        objectName: "reachabilitySymbol"
        anchors.centerIn: parent
        visible: state.symbol.length > 0
        name: state.symbol
        size: 11
        color: SidebarLook.color(state.color, Env.dark, Env.colors.accent, Env.colors.secondaryText)
        Accessible.name: state.accessibilityLabel
    }

    RestingRing {
        objectName: "restingRing"
        anchors.centerIn: parent
        visible: state.kind === "resting"
        help: state.restingHelp
        label: state.restingLabel
    }
}
