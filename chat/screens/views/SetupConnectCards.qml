import QtQuick
import QtQuick.Layouts
import Vantle.ChatActions

// The connect cards of the Set Up sheet: one for each agent it names that still lacks a key or a
// sign-in, in the sheet's order. It presents its own plan sign-ins.
ColumnLayout {
    id: cards

    property QtObject app
    property string serverID
    property var agentIDs: []

    spacing: 10

    ServerAgentsModel {
        id: agents

        app: cards.app
        serverId: cards.serverID
    }

    PlanSignInPresenter {
        id: planSignIns

        visible: false
        Component.onCompleted: agents.signIns = Qt.binding(() => planSignIns.action)
    }

    Repeater {
        model: cards.agentIDs.map(id => agents.rows.find(row => row.id === id && row.card !== null))
                             .filter(row => row !== undefined)

        // A card goes before the list that named it: the loader lets go of it then.
        Loader {
            id: slot

            required property var modelData

            Layout.fillWidth: true
            active: modelData.card !== null
            visible: active
            sourceComponent: ConnectAgentCardView {
                objectName: "setupConnectCard:" + slot.modelData.id
                card: slot.modelData.card
            }
        }
    }
}
