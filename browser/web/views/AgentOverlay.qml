import QtQuick
import Vantle.Web

// What floats over a chat's web tab while its agent may use it: the agent control in a bottom
// corner and the agent's pointer over the page.
Item {
    id: overlay

    property string itemID
    property url url
    // The agent's green (sRGB 39, 165, 81).
    readonly property color appGreen: Qt.rgba(39 / 255, 165 / 255, 81 / 255, 1)

    objectName: "agentOverlay"

    AgentPointer {
        anchors.fill: parent
        itemID: overlay.itemID
        green: overlay.appGreen
    }

    AgentControl {
        anchors.fill: parent
        itemID: overlay.itemID
        url: overlay.url
        green: overlay.appGreen
    }
}
