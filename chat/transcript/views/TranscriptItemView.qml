import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// One item of a chat's transcript, drawn by the view of its kind: the user's message, the agent's
// reply, a thought, a tool call, a plan, an approval, a question, a goal, a notice or a message to
// a connected chat. The find marks of the item reach everything inside it. The views of the kinds
// most rows are made from here; those of the kinds a chat holds few of come from one more view,
// so that a row makes only a few components of its own.
Item {
    id: view

    // A TranscriptItem.
    property var item
    // The replies of a finished turn, for its last reply (as the row list hands them, or a list of
    // texts); null otherwise.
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
            case "": return null
            case "user": return itemData.values.peer ? uncommon : userMessage
            case "agent": return agentReply
            case "thought": return thought
            case "tool": return tool
            }
            return uncommon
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
        id: uncommon

        UncommonItemView {
            item: view.item
            itemData: view.itemData
            context: view.context
        }
    }
}
