import QtQuick
import Vantle.Ui
import Vantle.Transcript

// An agent's reply, and under the last reply of a finished turn the row that copies the turn.
Column {
    id: view

    property var values: ({})
    property var turn: null
    property TranscriptContext context
    property var marks: null

    spacing: 6

    ReplyView {
        objectName: "reply"
        width: view.width
        text: view.values.text || ""
        replyId: view.values.id || ""
        context: view.context
        marks: view.marks
    }

    TurnCopyRow {
        objectName: "turnCopyRow"
        visible: view.turn !== null && view.turn !== undefined
        replies: view.turn || []
    }
}
