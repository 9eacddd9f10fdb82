import QtQuick
import Vantle.Ui
import Vantle.Transcript

// One row of a transcript list: the view of a work stretch or of an item, in the list's column.
// The list keeps the rows that scroll out of it and hands them to rows of the same kind coming in,
// which then show their new item in the views already made (their texts laid out again) instead
// of making them anew. A row whose views hold a state of their own (an answer being typed, a
// choice) makes them anew all the same.
Item {
    id: row

    required property string rowId
    required property string kind
    required property var item
    required property var stretch
    required property bool live
    required property bool inLiveTurn
    required property var turn
    // The list the row belongs to (a TranscriptColumn).
    property ListView column
    // The row's views are made anew when it is handed to another row.
    property bool remakesViews: false
    // The row waits in the list's pool, out of sight, to be handed on.
    property bool pooled: false
    readonly property bool inSight: !pooled && (inLiveTurn || (y + height > column.contentY && y < column.contentY + column.height))
    // Where the row's top stands in the view. A row in the pool keeps the place it had when it
    // went there: nothing in it follows the scrolling (a long reply would work out its band, and
    // let its pieces' views go or make them, for a row no one sees). Handed on, it takes its new
    // place at once.
    readonly property real topInView: pooled ? pooledTop : y - column.contentY
    property real pooledTop: 0
    // The frame by which the row has taken its height: until then a change of it is the row
    // settling after it was made or handed another item (its texts filled on the next turns).
    property int settlesBy: 0

    function track() {
        if (!pooled)
            column.vm.trackRow(rowId, topInView, topInView + height)
    }

    objectName: pooled ? "" : "row-" + rowId
    x: column.columnX
    width: column.columnWidth
    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    Env.transcriptSelectable: inSight

    onTopInViewChanged: track()
    // The held row moved within the content: the view follows it before the frame is drawn.
    onYChanged: if (!pooled) column.rowMoved(rowId)
    onHeightChanged: {
        if (!pooled && column.frames < settlesBy)
            column.rowSettling(row)
        track()
    }
    Component.onCompleted: {
        settlesBy = column.frames + 3
        track()
    }
    Component.onDestruction: if (column && column.vm && !pooled) column.vm.trackRow(rowId, -1, -1)
    ListView.onPooled: {
        column.vm.trackRow(rowId, -1, -1)
        pooledTop = topInView
        pooled = true
    }
    ListView.onReused: {
        pooled = false
        settlesBy = column.frames + 3
        if (remakesViews) {
            loader.active = false
            loader.active = true
        }
        track()
    }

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
            live: row.live
            // The part of the row that can come into sight soon: a long reply (the live one
            // growing below the view, a settled one opened) makes the views of its pieces only
            // there.
            // (A row in the pool has an empty band: what its reply showed leaves the scene, which
            // a frame would walk through otherwise.)
            bandTop: row.pooled ? Infinity : TranscriptRules.liveBandTop(row.topInView, row.column.height)
            bandBottom: row.pooled ? Infinity : TranscriptRules.liveBandBottom(row.topInView, row.column.height)
            context: row.column.vm.context
        }
    }

    Component {
        id: workRow

        WorkStretchView {
            stretch: row.stretch
            live: row.live
            context: row.column.vm.context
            expanded: row.column.openWork[row.rowId] === true
            onToggled: function(open) { row.column.setWorkOpen(row.rowId, open) }
        }
    }
}
