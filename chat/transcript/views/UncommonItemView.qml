import QtQuick
import Vantle.Transcript

// The view of an item of a kind a chat holds few of (a peer's message, a plan, an approval, a
// question, a goal, a notice, a message to a connected chat), for a TranscriptItemView.
Loader {
    id: view

    // A TranscriptItem, and what its view shows.
    property var item
    property ItemData itemData
    property TranscriptContext context

    sourceComponent: {
        if (!itemData)
            return null
        switch (itemData.kind) {
        case "user": return peerMessage
        case "plan": return plan
        case "approval": return approval
        case "question": return question
        case "goal": return goal
        case "notice": return notice
        case "peerOut": return peerOut
        }
        return null
    }

    Component {
        id: peerMessage

        PeerMessageBubble {
            objectName: "peerMessage"
            values: view.itemData.values
            marks: view.itemData.marks
            context: view.context
        }
    }

    Component {
        id: plan

        PlanCard {
            objectName: "plan"
            values: view.itemData.values
        }
    }

    Component {
        id: approval

        ApprovalCard {
            objectName: "approval"
            itemId: view.itemData.itemId
            item: view.item
            marks: view.itemData.marks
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
            values: view.itemData.values
        }
    }

    Component {
        id: peerOut

        PeerOutCard {
            objectName: "peerOut"
            values: view.itemData.values
            marks: view.itemData.marks
            context: view.context
        }
    }

    Component {
        id: notice

        NoticeView {
            objectName: "notice"
            item: view.item
            itemData: view.itemData
            context: view.context
        }
    }
}
