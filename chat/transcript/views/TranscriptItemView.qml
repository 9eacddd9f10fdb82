import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// One item of a chat's transcript, drawn by the view of its kind: the user's message, the agent's
// reply, a thought, a tool call, a plan, an approval, a question, a goal, a notice or a message to
// a connected chat. The find marks of the item reach everything inside it.
Item {
    id: view

    // A TranscriptItem.
    property var item
    // The texts of all replies of a finished turn, for its last reply; null otherwise.
    property var turn: null
    property TranscriptContext context
    // The item is the live row of a working chat.
    property bool live: false
    // The band of the item, in its own coordinates, that can come into sight soon; a long reply
    // hides its pieces outside it.
    property real bandTop: -Infinity
    property real bandBottom: Infinity
    readonly property alias itemData: itemData
    readonly property string kind: itemData.kind

    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    ItemData {
        id: itemData

        item: view.item
        context: view.context
    }

    Loader {
        id: loader

        width: view.width
        sourceComponent: {
            switch (itemData.kind) {
            case "user": return itemData.values.peer ? peerMessage : userMessage
            case "agent": return agentReply
            case "thought": return thought
            case "tool": return tool
            case "plan": return plan
            case "approval": return approval
            case "question": return question
            case "goal": return goal
            case "notice": return notice
            case "peerOut": return peerOut
            }
            return null
        }
    }

    Component {
        id: userMessage

        UserMessageView {
            objectName: "userMessage"
            itemId: itemData.itemId
            values: itemData.values
            marks: itemData.marks
            context: view.context
        }
    }

    Component {
        id: peerMessage

        PeerMessageBubble {
            objectName: "peerMessage"
            values: itemData.values
            marks: itemData.marks
            context: view.context
        }
    }

    Component {
        id: agentReply

        AgentReplyView {
            objectName: "agentReply"
            values: itemData.values
            turn: view.turn
            live: view.live
            bandTop: view.bandTop
            bandBottom: view.bandBottom
            context: view.context
            marks: itemData.marks
        }
    }

    Component {
        id: thought

        ThoughtView {
            itemId: itemData.itemId
            values: itemData.values
            marks: itemData.marks
        }
    }

    Component {
        id: tool

        ToolCallCard {
            objectName: "toolCall"
            item: view.item
            values: itemData.values
            marks: itemData.marks
            context: view.context
        }
    }

    Component {
        id: plan

        PlanCard {
            objectName: "plan"
            values: itemData.values
        }
    }

    Component {
        id: approval

        ApprovalCard {
            objectName: "approval"
            itemId: itemData.itemId
            item: view.item
            marks: itemData.marks
            context: view.context
        }
    }

    Component {
        id: question

        QuestionCard {
            objectName: "question"
            item: view.item
            context: view.context
        }
    }

    Component {
        id: goal

        GoalCard {
            objectName: "goal"
            values: itemData.values
        }
    }

    Component {
        id: notice

        Loader {
            objectName: "notice"
            sourceComponent: {
                switch (itemData.values.view) {
                case "line": return noticeLine
                case "switch": return switchDivider
                case "forked": return forkedDivider
                case "agentOutdated": return agentOutdated
                case "connectionRequest": return connectionRequest
                case "connectionsChanged": return connectionsChanged
                }
                return null
            }
        }
    }

    Component {
        id: noticeLine

        NoticeLine {
            objectName: "noticeLine"
            values: itemData.values
            marks: itemData.marks
        }
    }

    Component {
        id: switchDivider

        AgentSwitchDivider {
            objectName: "switchDivider"
            text: itemData.values.text || ""
        }
    }

    Component {
        id: forkedDivider

        ForkedDivider {
            objectName: "forkedDivider"
            values: itemData.values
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
        id: connectionRequest

        ConnectionRequestCard {
            objectName: "connectionRequest"
            values: itemData.values
            context: view.context
        }
    }

    Component {
        id: connectionsChanged

        ConnectionsChangedLine {
            values: itemData.values
            context: view.context
        }
    }

    Component {
        id: peerOut

        PeerOutCard {
            objectName: "peerOut"
            values: itemData.values
            marks: itemData.marks
            context: view.context
        }
    }
}
