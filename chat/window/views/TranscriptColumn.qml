import QtQuick
import QtQuick.Controls
import Qt.labs.qmlmodels
import Vantle.Ui
import Vantle.Transcript
import Vantle.ChatWindow

// The transcript list of a chat view: a virtualised list of the shown rows in a column at most
// 900 points wide (its width held steady while the window is resized), with the earlier-messages
// control above and the live turn's pending messages and foot below. It reports its geometry,
// its scroll phases and its rows' tops to the view model, and carries out the scrolls it asks for.
ListView {
    id: list

    required property ChatViewModel viewModel
    readonly property ChatViewModel vm: viewModel
    property int widthEpoch: 0
    readonly property real columnWidth: {
        widthEpoch
        return Math.min(900, vm.widthHold.widthFor(Math.max(0, width - 2 * sidePadding), 16))
    }
    readonly property real sidePadding: 20
    readonly property real columnX: Math.max(0, (width - columnWidth) / 2)
    // Where the visible top lies below the content's top, and the content's whole height.
    readonly property real fromTop: contentY - originY + topMargin
    readonly property real wholeHeight: contentHeight + topMargin + bottomMargin
    // The ids of the work stretches the reader opened; they stay open while rows come and go.
    property var openWork: ({})
    // The row held still on screen while a page of earlier rows comes in above it (the view
    // model says when): its id, its y in the content and its top in view.
    property string heldRow: ""
    property real heldY: 0
    property real heldTop: 0
    // Where the view stood when the held row was last placed: a view that stands elsewhere was
    // moved by the reader (the wheel, the scroll bar, the keys).
    property real heldViewY: 0
    // Where the view goes back to once the page is in, while it stands past the first row (NaN
    // when it does not).
    property real stepBackTo: NaN
    // The last row whose top is in view, and its y in the content. Rows take their height only
    // once the list has placed them (their texts are filled on the next turns): rows above it that
    // grow or shrink while they settle would move it and the rows around it, so that a reader
    // scrolling up would never see the rows pushed past the view's edge. The view follows it
    // instead: what settles above it grows upward. A row that changes later (a stretch opened)
    // moves what lies below it, as it should.
    property string anchorRow: ""
    property Item anchorItem: null
    property real anchorY: 0
    // A settling row above the anchor changed its height since the anchor was placed.
    property bool settled: false
    // Frames drawn, by which a row knows it is still settling.
    property int frames: 0

    function setWorkOpen(id, open) {
        const next = Object.assign({}, openWork)
        if (open)
            next[id] = true
        else
            delete next[id]
        openWork = next
    }

    objectName: "transcriptList"
    clip: true
    spacing: 14
    topMargin: 16
    bottomMargin: 16
    boundsBehavior: Flickable.StopAtBounds
    currentIndex: -1
    // The look-ahead is nearly a screen: a reader paging a screen at a time finds the rows of the
    // next screen made, all but one reaching in from beyond it. A frame that brings a new row into
    // view leaves the look-ahead to be made after it (see fillAhead), whereas one that brings none
    // makes the rows the look-ahead lacks there and then, on top of drawing the frame; a look-ahead
    // of a whole screen or more would do that in every frame of such paging.
    readonly property int lookAhead: Math.max(400, Math.round(height * 0.94))
    cacheBuffer: lookAhead
    opacity: vm.scroll.restoringPlace ? 0 : 1
    model: vm.rows

    ScrollBar.vertical: ScrollBar {}

    // A click in the transcript takes the keyboard from whatever had it (a terminal beside the
    // chat, say), so that the menus' shortcuts reach the window again; a text clicked that takes
    // the keyboard itself keeps it. The list's own key moves stay off: paging is the chat's.
    keyNavigationEnabled: false
    TapHandler {
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        gesturePolicy: TapHandler.DragThreshold
        onPressedChanged: if (pressed && !list.activeFocus) list.forceActiveFocus(Qt.MouseFocusReason)
    }

    // The list moves its origin, offset and content height one at a time while it lays out, so a
    // report in between would read a half-done layout as the reader scrolling. The geometry goes
    // to the view model once the layout is done, in one piece, on a turn of its own: the rows it
    // places may be made there and then, and that is not added to what the rows' own views put
    // off to the end of the turn (a long reply working out its band, say).
    function report() {
        geometryTurn.request()
    }
    function sendGeometry() {
        // Rows that came in since are placed first, so that the rows' tops are current too.
        forceLayout()
        keepHeldRow()
        vm.geometry(fromTop, wholeHeight, height)
    }
    function rowItem(rowID) {
        const index = vm.rows.indexOf(rowID)
        return index < 0 ? null : itemAtIndex(index)
    }
    function holdRow(rowID) {
        forceLayout()
        const row = rowItem(rowID)
        heldRow = row ? rowID : ""
        if (row) {
            heldY = row.y
            heldTop = row.y - contentY
            heldViewY = contentY
            // Rows put in at the first row's place while that row is in view push it down, and
            // the list builds every new row that comes into view for them, to be thrown away when
            // the view follows the held row. Rows put in above the first row in view are built only
            // as far as they reach into view: the view stands past the first row until they are in.
            const first = itemAtIndex(0)
            if (first && first.y + first.height >= contentY) {
                stepBackTo = contentY
                contentY = first.y + first.height + 1
            }
        }
    }
    function stepBack() {
        if (isNaN(stepBackTo))
            return
        forceLayout()
        const back = stepBackTo
        stepBackTo = NaN
        contentY = back
    }
    // Rows put in above the held row, or growing to their height once built, move it within the
    // content: the view follows it by as much, so it stays where it was on screen; the reader's
    // own scrolling moves the view, not the row, and is left alone. Rows put in at the first
    // shown row's place can push it past the rows the list builds: unless the reader moved the
    // view away from it, it is then positioned at the row again, its top where it was; once the
    // reader has taken the row out of the built rows, it is no longer held.
    function keepHeldRow() {
        if (heldRow.length === 0)
            return
        const before = contentY
        let row = rowItem(heldRow)
        if (row) {
            if (Math.abs(row.y - heldY) > 0.5)
                contentY += row.y - heldY
        } else {
            const readerMoved = moving || Math.abs(contentY - heldViewY) > 0.5
            const index = readerMoved ? -1 : vm.rows.indexOf(heldRow)
            if (index >= 0) {
                positionViewAtIndex(index, ListView.Beginning)
                row = itemAtIndex(index)
            }
            if (!row) {
                heldRow = ""
                return
            }
            contentY = row.y - heldTop
        }
        heldY = row.y
        heldTop = row.y - contentY
        heldViewY = contentY
        if (contentY !== before)
            vm.listShifted(contentY - before)
        // The reader scrolled the held row out of the view: nothing on screen is held still any
        // more. Held past the view's edge, the row would be chased in and out of the built rows,
        // each time placed by estimated heights, without end.
        if (isNaN(stepBackTo) && (heldTop >= height || heldTop + row.height <= 0))
            heldRow = ""
    }
    // A row moved within the content: when it is the held row or the anchor, the view follows it
    // before the frame is drawn.
    function rowMoved(rowID) {
        if (rowID === heldRow || rowID === anchorRow)
            holding.request()
    }
    function setAnchor() {
        anchorRow = ""
        settled = false
        // The view's bottom edge may fall between two rows, or on the foot below them.
        let at = -1
        for (let probe = contentY + height - 1; at < 0 && probe > contentY; probe -= spacing)
            at = indexAt(columnX + 1, probe)
        let row = at < 0 ? null : itemAtIndex(at)
        if (row && row.y < contentY)
            row = null
        for (let i = at - 1; !row && i >= 0; --i) {
            const above = itemAtIndex(i)
            if (!above || above.y + above.height <= contentY)
                break
            if (above.y >= contentY)
                row = above
        }
        if (!row || row.pooled)
            return
        anchorRow = row.rowId
        anchorItem = row
        anchorY = row.y
    }
    // A row that has just been made or handed another item changed its height.
    function rowSettling(row) {
        if (anchorRow.length > 0 && row.rowId !== anchorRow) {
            settled = true
            holding.request()
        }
    }
    function keepAnchor() {
        if (anchorRow.length === 0)
            return
        const row = anchorItem
        if (!row || row.pooled || row.rowId !== anchorRow) {
            anchorRow = ""
            return
        }
        const dy = row.y - anchorY
        if (Math.abs(dy) <= 0.5)
            return // the list lays the settled rows out after this
        anchorY = row.y
        const follow = settled && (heldRow.length === 0 || !rowItem(heldRow))
        settled = false
        if (follow) {
            contentY += dy
            vm.listShifted(dy)
        }
    }
    // Where the view stood when the rows ahead were last asked for.
    property real filledAt: NaN
    // After a frame that brought a new row into view, the list waits a moment before it makes the
    // rows of its look-ahead, and every such frame starts the wait again: a reader scrolling on
    // would find each row made in the frame it comes into view. Asked after every frame that moved
    // the view, the list makes them at once, in the window's idle time before the next frame.
    function fillAhead() {
        cacheBuffer = lookAhead + 1
        // Bound again, so that the look-ahead still follows the list's height.
        cacheBuffer = Qt.binding(() => lookAhead)
    }
    function toBottom() {
        positionViewAtEnd()
        contentY = Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
        dropPool()
    }
    // A jump leaves every row it passed over in the pool, more than the next steps take again:
    // they are let go (the list keeps its pool until reuse is turned off).
    function dropPool() {
        reuseItems = false
        reuseItems = true
    }
    function phaseNow() {
        if (dragging)
            return 1
        if (flicking)
            return 3
        if (moving)
            return 4
        return 0
    }

    onContentYChanged: {
        setAnchor()
        report()
    }
    onContentHeightChanged: report()
    onOriginYChanged: report()
    onHeightChanged: report()
    onDraggingChanged: vm.phase(phaseNow())
    onFlickingChanged: vm.phase(phaseNow())
    onMovingChanged: vm.phase(phaseNow())

    Connections {
        target: list.vm

        function onScrollToBottom(animated) { list.toBottom() }
        function onScrollTo(y) {
            const target = y + list.originY - list.topMargin
            if (Math.abs(target - list.contentY) > 0.5)
                list.contentY = target
        }
        function onHoldRow(rowID) { list.holdRow(rowID) }
        function onHeldPageIn() { list.stepBack() }
        function onReleaseRow() {
            list.stepBack()
            list.heldRow = ""
        }
        function onScrollRowToTop(rowID) {
            const index = list.vm.rows.indexOf(rowID)
            if (index >= 0) {
                list.positionViewAtIndex(index, ListView.Beginning)
                list.dropPool()
            }
        }
    }
    // Rows coming and going are laid out at the next report rather than at the next frame, so
    // that what the view model asks for next reads the new layout.
    Connections {
        target: list.model

        function onRowsInserted() { list.report() }
        function onRowsRemoved() { list.report() }
    }
    NextTurn {
        id: geometryTurn

        onDue: list.sendGeometry()
    }
    NextTurn {
        id: fillTurn

        onDue: list.fillAhead()
    }
    PolishStep {
        id: holding

        onDue: {
            list.keepHeldRow()
            list.keepAnchor()
            list.report()
        }
    }
    Connections {
        target: list.vm.widthHold

        function onWoken() { list.widthEpoch += 1 }
    }
    Connections {
        target: list.Window.window

        function onFrameSwapped() {
            list.frames += 1
            if (list.contentY !== list.filledAt) {
                list.filledAt = list.contentY
                fillTurn.request()
            }
        }
    }
    Connections {
        target: Qt.application

        function onAboutToQuit() { list.vm.savePlace() }
    }

    // A column made and at once replaced (the app opening at another chat) is gone by then.
    Component.onCompleted: Qt.callLater(function() { if (list === null) return; list.report(); list.vm.open() })
    Component.onDestruction: if (vm) vm.savePlace()

    header: Item {
        width: list.width
        height: list.vm.paging.showsEarlierControl ? earlier.implicitHeight + 12 + list.spacing : 0

        Item {
            id: earlier

            objectName: "showEarlier"
            x: list.columnX
            y: 6
            width: list.columnWidth
            implicitHeight: button.implicitHeight
            visible: list.vm.paging.showsEarlierControl

            Button {
                id: button

                objectName: "showEarlierButton"
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                opacity: list.vm.loadingEarlier ? 0 : 1
                text: qsTr("Show Earlier Messages")
                font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
                onClicked: list.vm.showEarlier()
                contentItem: Row {
                    spacing: 6

                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.up"
                        size: button.font.pixelSize
                        color: Env.colors.accent
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: button.text
                        font: button.font
                        color: Env.colors.accent
                    }
                }
            }
            BusyIndicator {
                anchors.centerIn: parent
                width: 18
                height: 18
                running: list.vm.loadingEarlier
                visible: running
            }
        }
    }

    // Rows are handed on as they scroll out, each to a row of its own kind, whose views then show
    // the new item; the kinds whose views hold a state of their own are made anew.
    reuseItems: true
    delegate: DelegateChooser {
        role: "kind"

        DelegateChoice {
            roleValue: "agent"

            TranscriptRowView { column: list }
        }
        DelegateChoice {
            roleValue: "user"

            TranscriptRowView { column: list }
        }
        DelegateChoice {
            roleValue: "tool"

            TranscriptRowView { column: list }
        }
        DelegateChoice {
            roleValue: "thought"

            TranscriptRowView { column: list }
        }
        DelegateChoice {
            roleValue: "work"

            TranscriptRowView { column: list }
        }
        // Handing on an approval's view costs a third of making one; its card starts folded and
        // waiting for no answer when handed another request.
        DelegateChoice {
            roleValue: "approval"

            TranscriptRowView { column: list }
        }
        DelegateChoice {
            roleValue: "plan"

            TranscriptRowView { column: list }
        }
        DelegateChoice {
            roleValue: "goal"

            TranscriptRowView { column: list }
        }
        // A question's card handed another question starts over for it: its starting answers,
        // and not sending.
        DelegateChoice {
            roleValue: "question"

            TranscriptRowView { column: list }
        }
        DelegateChoice {
            TranscriptRowView {
                column: list
                remakesViews: true
            }
        }
    }

    footer: LiveTurnFoot {
        width: list.width
        columnX: list.columnX
        columnWidth: list.columnWidth
        viewModel: list.vm
        listContentY: list.contentY
        spacing: list.spacing
    }
}
