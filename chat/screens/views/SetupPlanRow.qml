import QtQuick
import QtQuick.Layouts
import Vantle.ChatActions

// The plan row of one agent in the Set Up sheet, over its own view of the server's agents. It
// presents its own plan sign-ins.
Item {
    id: slot

    property QtObject app
    property string serverID
    property string agentID

    readonly property var info: serverAgents.rows.find(row => row.id === slot.agentID && row.hasPlan)

    implicitWidth: plan.implicitWidth
    implicitHeight: slot.info !== undefined ? plan.implicitHeight : 0

    ServerAgentsModel {
        id: serverAgents

        app: slot.app
        serverId: slot.serverID
    }

    PlanSignInPresenter {
        id: planSignIns

        visible: false
        Component.onCompleted: serverAgents.signIns = Qt.binding(() => planSignIns.action)
    }

    AgentPlanRow {
        id: plan

        objectName: "setupPlanRow:" + slot.agentID
        width: slot.width
        visible: slot.info !== undefined
        agents: serverAgents
        info: slot.info !== undefined ? slot.info : ({})
    }
}
