import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Reply
import Vantle.Transcript

// A chat's transcript as a virtualised list of its rows: settled rows, then the live turn, each
// an item's view or a folded stretch of agent work. Opened stretches are kept by id, so they stay
// open while they grow and while their rows scroll out of sight. Rows of the settled transcript
// allow text selection only while they are in sight.
ListView {
    id: list

    property TranscriptContext context
    // The ids of the opened stretches.
    property var openWork: ({})
    readonly property alias rows: rows

    function setWorkOpen(id, open) {
        const next = Object.assign({}, openWork)
        if (open)
            next[id] = true
        else
            delete next[id]
        openWork = next
    }

    clip: true
    spacing: 14
    topMargin: 16
    bottomMargin: 16
    leftMargin: 20
    rightMargin: 20
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: false
    cacheBuffer: 400

    ScrollBar.vertical: ScrollBar {}

    // "Open this link?" (or file) for the links and files of this chat's replies, over the window.
    LinkPrompt {
        parent: Overlay.overlay
    }

    model: TranscriptRowList {
        id: rows

        session: list.context ? list.context.session : null
    }

    delegate: Item {
        id: row

        required property string rowId
        required property string kind
        required property var item
        required property var stretch
        required property bool live
        required property bool inLiveTurn
        required property var turn
        required property int index
        // Settled rows are selectable only while some of them is in sight.
        readonly property bool inSight: inLiveTurn || (y + height > list.contentY && y < list.contentY + list.height)

        objectName: "row-" + rowId
        width: list.width - list.leftMargin - list.rightMargin
        implicitHeight: loader.item ? loader.item.implicitHeight : 0
        Env.transcriptSelectable: inSight

        Loader {
            id: loader

            width: row.width
            sourceComponent: row.kind === "work" ? workRow : itemRow
        }

        Component {
            id: itemRow

            TranscriptItemView {
                item: row.item
                turn: row.turn
                context: list.context
            }
        }

        Component {
            id: workRow

            WorkStretchView {
                stretch: row.stretch
                live: row.live
                context: list.context
                expanded: list.openWork[row.rowId] === true
                onToggled: function(open) { list.setWorkOpen(row.rowId, open) }
            }
        }
    }
}
