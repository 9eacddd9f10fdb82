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
    // The reply is still being written.
    property bool live: false
    // The band of the view that can come into sight soon (see ReplyView).
    property real bandTop: -Infinity
    property real bandBottom: Infinity

    spacing: 6

    // The reply as native text, or, while "replies.textKit" is off, by the Markdown block views.
    Loader {
        objectName: "replyBody"
        width: view.width
        sourceComponent: TranscriptRules.nativeReplies ? nativeReply : markdownReply
    }

    Component {
        id: nativeReply

        ReplyView {
            objectName: "reply"
            text: view.values.text || ""
            replyId: view.values.id || ""
            context: view.context
            marks: view.marks
            growing: view.live
            bandTop: view.bandTop
            bandBottom: view.bandBottom
        }
    }

    Component {
        id: markdownReply

        MarkdownText {
            text: view.values.text || ""
            replyId: view.values.id || ""
            context: view.context
            marks: view.marks
        }
    }

    // Made only under the last reply of a finished turn: most replies have none.
    Loader {
        active: view.turn !== null && view.turn !== undefined
        visible: active
        sourceComponent: TurnCopyRow {
            objectName: "turnCopyRow"
            turn: view.turn
        }
    }
}
