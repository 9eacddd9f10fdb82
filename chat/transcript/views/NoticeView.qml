import QtQuick
import Vantle.Transcript

// A notice of a transcript, by the view its values name: a line, a divider where the agent
// changed or the chat was forked, a card saying the agent is outdated, would not run as root or a
// chat asks to connect, or a line telling the chat's connections changed.
Loader {
    id: view

    // A TranscriptItem, and what its view shows.
    property var item
    property ItemData itemData
    property TranscriptContext context

    sourceComponent: {
        switch (itemData ? itemData.values.view : "") {
        case "line": return noticeLine
        case "switch": return switchDivider
        case "forked": return forkedDivider
        case "agentOutdated": return agentOutdated
        case "rootRefused": return rootRefused
        case "connectionRequest": return connectionRequest
        case "connectionsChanged": return connectionsChanged
        }
        return null
    }

    Component {
        id: noticeLine

        NoticeLine {
            objectName: "noticeLine"
            values: view.itemData.values
            marks: view.itemData.marks
        }
    }

    Component {
        id: switchDivider

        AgentSwitchDivider {
            objectName: "switchDivider"
            text: view.itemData.values.text || ""
        }
    }

    Component {
        id: forkedDivider

        ForkedDivider {
            objectName: "forkedDivider"
            values: view.itemData.values
            context: view.context
        }
    }

    Component {
        id: agentOutdated

        AgentOutdatedCard {
            objectName: "agentOutdated"
            item: view.item
            context: view.context
        }
    }

    Component {
        id: rootRefused

        RootRefusedCard {
            objectName: "rootRefused"
            values: view.itemData.values
            context: view.context
        }
    }

    Component {
        id: connectionRequest

        ConnectionRequestCard {
            objectName: "connectionRequest"
            values: view.itemData.values
            context: view.context
        }
    }

    Component {
        id: connectionsChanged

        ConnectionsChangedLine {
            values: view.itemData.values
            context: view.context
        }
    }
}
