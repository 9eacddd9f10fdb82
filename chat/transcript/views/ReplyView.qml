import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Reply
import Vantle.Transcript

// An agent's Markdown reply: runs of formatted, selectable text (quotes with their bars, task
// boxes, links), code blocks and QR codes, tables and rules, one piece under the other, and past
// what is drawn as rich text the rest as it is written. Pieces keep their views while the reply
// grows, and a growing run replaces only its tail. A long reply makes the views of its pieces
// only near what can be seen.
Column {
    id: reply

    // The reply's Markdown: a string, or the MarkdownText of a transcript item, which is handed
    // on without copying its text into the script engine (a streaming reply changes often).
    property var text: ""
    property string replyId
    property TranscriptContext context
    property var marks: null
    // The reply is still streaming: the views of its new pieces are made a few at a time.
    property bool growing: false
    // The band of the reply (in its own coordinates) that can come into sight soon: pieces wholly
    // outside it are hidden, so that a long reply's far pieces cost its frames nothing. All of it
    // unless the owner says otherwise.
    property real bandTop: -Infinity
    property real bandBottom: Infinity
    readonly property string cwd: context ? context.cwd : ""
    readonly property bool inChat: context ? context.inChat : false
    readonly property string serverId: context && context.inChat ? context.serverId : ""
    readonly property string chatId: context && context.inChat ? context.chatId : ""
    readonly property int bodySize: Math.round(DisplaySizes.systemFontSize * Env.markdownZoom)
    // Where the reply shows, for its links and files. The text is read when a link asks for it
    // (Object.assign reads it), so that a streaming reply does not hand every piece a new object,
    // and a copy of its whole text, on every change.
    readonly property var where: ({ serverID: serverId, chatID: chatId, cwd: cwd, replyID: replyId,
                                    get text() { return replyData.text } })
    // The menu over links and the sheet that shows a link as a QR code, made the first time they
    // open: a long chat holds many replies, and most never open either.
    property Menu linkMenuView: null
    property Popup linkQR: null

    function madeLinkMenu() {
        if (!linkMenuView)
            linkMenuView = linkMenuComponent.createObject(reply)
        return linkMenuView
    }

    // A link clicked in the reply: web and mail addresses open, other schemes are asked about
    // first, files on the chat's server open by the person's choice.
    function openLink(link, blockKey) {
        return ReplyLinks.open(link, Object.assign({ blockKey: blockKey || "" }, where))
    }
    // The items of the menu over a link; none when it gets no menu of its own.
    function linkMenu(link) {
        return ReplyLinks.menu(link, where)
    }
    // Opens the menu over a link, when it has one.
    function showLinkMenu(link) {
        const items = reply.linkMenu(link)
        if (items.length === 0)
            return false
        const menu = madeLinkMenu()
        menu.link = link
        menu.entries = items
        menu.popup()
        return true
    }
    function runLinkMenu(action, link) {
        if (action === "showQRCode") {
            if (!linkQR)
                linkQR = linkQRComponent.createObject(reply)
            linkQR.show(link, "", true)
        } else {
            ReplyLinks.runMenu(action, link, where)
        }
    }

    // A settled reply offers the files it links to as cards under their blocks. A view handed on
    // to another reply (a list reusing its rows) ends the offers of the one it showed before.
    property string offersOf: ""
    onTextChanged: offerFiles()
    onServerIdChanged: offerFiles()
    onReplyIdChanged: offerFiles()
    function offerFiles() {
        if (offersOf.length > 0 && offersOf !== replyId) {
            ReplyDownloads.endOffers(offersOf)
            offersOf = ""
        }
        if (serverId.length > 0 && replyId.length > 0) {
            ReplyDownloads.offer(serverId, replyId, cwd, text)
            offersOf = replyId
        }
    }
    Component.onCompleted: {
        offerFiles()
        if (findPiece >= 0)
            startReveal()
    }
    Component.onDestruction: if (offersOf.length > 0) ReplyDownloads.endOffers(offersOf)

    spacing: 0

    ReplyData {
        id: replyData

        objectName: "replyData"

        source: reply.text
        growing: reply.growing
        dark: Env.dark
        bodySize: reply.bodySize
        cardBlocks: reply.serverId.length > 0 && ReplyDownloads.revision >= 0 ? ReplyDownloads.cardBlocks(reply.replyId) : []
        bandTop: reply.bandTop
        bandBottom: reply.bandBottom
        width: reply.width
        pinned: reply.findPiece
    }

    // The pieces' views. A reply of many pieces, or one still growing, has the views only of the
    // pieces within the band (its data's model holds only those, and a space for each run of the
    // others, of their heights): they are let go again once they leave it, and the pieces keep
    // the height they were measured at; a piece whose views were never made stands at the height
    // estimated from what it holds. A short settled reply makes the views of all its pieces.
    readonly property bool windowed: replyData.windowed
    // The piece that holds find's current match: its views are made wherever it stands, and the
    // view that scrolls the reply brings it into sight.
    readonly property string findLeaf: marks && marks.currentLeaf ? String(marks.currentLeaf) : ""
    readonly property int findPiece: findLeaf.length > 0 && replyData.count > 0 ? replyData.pieceOfLeaf(findLeaf) : -1
    readonly property string findId: findPiece >= 0 ? replyData.idAt(findPiece) : ""
    property bool revealing: false
    onFindPieceChanged: if (findPiece >= 0) startReveal()

    // The pieces in the band, as last worked out: pieces outside it leave the scene. The band is
    // worked out by the reply rather than by each piece: a piece taking its height moves every
    // piece below it, and a binding on each piece's place would then run for all of them.
    ReplyBand {
        id: band
    }
    // A long reply's band moved while the view scrolls: the column places its pieces first, which
    // may change the reply's height, and so the band: that is done after the change, on a turn of
    // its own (not with what the list scrolling the reply puts off to the end of the turn).
    onBandTopChanged: if (windowed) bandTurn.request(); else updateBand()
    onBandBottomChanged: if (windowed) bandTurn.request(); else updateBand()
    function bandMoved() {
        forceLayout()
        updateBand()
    }
    NextTurn {
        id: bandTurn

        onDue: reply.bandMoved()
    }
    onPositioningComplete: {
        updateBand()
        // Pieces taking their heights move the piece being revealed for a while after the jump
        // (it is followed once the band, which the scroll moves, has been worked out).
        if (revealing)
            Qt.callLater(reveal)
    }

    // (From the places the column gave the pieces last: it works the band out again each time it
    // places them.)
    function updateBand() {
        band.update(reply, bandTop, bandBottom)
    }
    // The pieces back in the band whose views are made on the next turn (see the pieces' `wanted`),
    // all of them on one turn of their own.
    property var wanting: []
    function wantViewsLater(piece) {
        wanting.push(piece)
        viewsTurn.request()
    }
    NextTurn {
        id: viewsTurn

        onDue: {
            const now = reply.wanting
            reply.wanting = []
            for (const piece of now) {
                if (piece && piece.inBand)
                    piece.wanted = true
            }
        }
    }
    function pieceNamed(id) {
        for (let i = 0; i < pieces.count; ++i) {
            const item = pieces.itemAt(i)
            if (item && item.id === id)
                return item
        }
        return null
    }

    // A piece wholly above the view that scrolls the reply took a new height (made at last, or
    // again at another width): the view moves by as much, so what the reader sees stays put
    // while the pieces above take their heights (scrolling up a long reply).
    // (The view moves once the band, which its scrolling moves, has been worked out.)
    property real shiftDue: 0
    function keepInPlace(id, before, change) {
        const view = change !== 0 && !revealing ? scrollView() : null
        // Where the reply's data puts the piece (a piece just made may not be placed yet), against
        // the view's top as it stands once the moves already due are made: the data moves the
        // pieces below one that took its height at once, the view only on the next turn (several
        // pieces above may take theirs in one turn when frames are slow).
        if (view && reply.mapToItem(view, 0, replyData.topOf(replyData.indexOf(id))).y + before <= shiftDue) {
            shiftDue += change
            shiftTurn.request()
        }
    }
    NextTurn {
        id: shiftTurn

        onDue: reply.shiftView()
    }
    function shiftView() {
        const view = shiftDue !== 0 ? scrollView() : null
        if (view)
            view.contentY += shiftDue
        shiftDue = 0
    }

    function startReveal() {
        revealing = true
        revealTime.restart()
        Qt.callLater(reveal)
    }
    function scrollView() {
        for (let up = reply.parent; up; up = up.parent) {
            if (up.contentItem !== undefined && up.contentY !== undefined && up.flickableDirection !== undefined)
                return up
        }
        return null
    }
    // Scrolls the piece of find's current match into sight, a quarter of a screen below the top,
    // unless its top is in sight already.
    function reveal() {
        const view = findPiece >= 0 ? scrollView() : null
        if (!view)
            return
        // Where the piece stands: its views' place, or where the reply's data puts it.
        const piece = pieceNamed(findId)
        const top = piece ? piece.mapToItem(view.contentItem, 0, 0).y
                          : reply.mapToItem(view.contentItem, 0, replyData.topOf(findPiece)).y
        if (top >= view.contentY && top <= view.contentY + view.height * 0.75)
            return
        const lowest = view.originY - view.topMargin
        const highest = view.originY + view.contentHeight + view.bottomMargin - view.height
        view.contentY = Math.max(lowest, Math.min(top - view.height / 4, Math.max(lowest, highest)))
    }

    Timer {
        id: revealTime

        interval: 1000
        onTriggered: reply.revealing = false
    }

    Repeater {
        id: pieces

        model: replyData.model

        onItemAdded: function(index, item) {
            if (item.id === reply.findId && reply.revealing)
                Qt.callLater(reply.reveal)
        }

        delegate: Item {
            id: piece

            // The piece's entry, read by its roles: typed properties, which leave the script
            // engine's heap alone (an entry read whole would be made a script object, with a
            // string for each of its texts, for every piece of a long reply).
            required property int index
            required property string id
            required property string kind
            required property string key
            required property real gap
            required property real indent
            // A text run's ReplyRun, a code block's MarkdownText and language, a table's
            // MarkdownTable, a plain piece's text.
            required property var run
            required property var code
            required property string language
            required property var table
            // What the height of a piece whose views were never made is estimated from; a
            // space's height.
            required property real size
            required property real breaks

            width: reply.width
            // The piece lies within the band (the reply says so).
            property bool inBand: false
            // The height of the piece's views, kept by the reply's data when they are let go; -1
            // until they were first made and filled, while the piece stands at its estimated
            // height. A text run's height is measured once per width until its text changes.
            property real viewHeight: replyData.heightOf(id)
            readonly property real estimate: kind === "space" ? size
                                           : viewHeight >= 0 ? 0 : replyData.estimatedHeight(kind, size, breaks, width - indent)
            // (Views being let go, already out of the piece, are not measured.)
            readonly property real madeHeight: !loader.item || !loader.active ? -1
                                             : kind === "text" ? loader.item.measuredHeight : loader.implicitHeight
            // A text run's or a plain piece's views hold its text from the turn after they are
            // made: until then they have the height of no text.
            readonly property bool madeFilled: madeHeight >= 0 && (kind === "text" ? loader.item.filler.rendering > 0
                                                                   : kind === "plain" ? loader.item.filled : true)
            onMadeHeightChanged: takeHeight()
            onMadeFilledChanged: takeHeight()
            // (Either may be told of before the other has followed.)
            function takeHeight() {
                if (madeHeight >= 0 && madeFilled && viewHeight !== madeHeight) {
                    const before = viewHeight >= 0 ? viewHeight : estimate
                    if (reply.windowed)
                        reply.keepInPlace(id, before, madeHeight - before)
                    viewHeight = madeHeight
                    replyData.setHeight(id, madeHeight)
                }
            }
            // While the reply grows, the views of a piece that left the band are let go once they
            // were shown in it (and so measured), unless the reader has selected some of its
            // text: the views of a long reply's far pieces (a table's cells, a code block's header
            // and buttons) would otherwise keep the script engine's heap growing with the reply,
            // and every pass of its garbage collector, which holds up the window, would take
            // longer. (A windowed reply's data drops such pieces from its model soon after.)
            // Views made while the piece stood outside the band (it was left before they were
            // done) are wanted from the moment it is back with them: marked measured while still
            // unwanted, they would be let go at once, and made again on the next turn.
            property bool measured: false
            readonly property bool shownInBand: inBand && loader.status === Loader.Ready
            onShownInBandChanged: {
                if (shownInBand) {
                    wanted = true
                    measured = true
                }
            }
            readonly property bool holdsSelection: loader.item !== null && (kind === "text" || kind === "plain")
                                                   && loader.item.selectionEnd > loader.item.selectionStart
            onHoldsSelectionChanged: replyData.hold(id, holdsSelection)
            readonly property bool holdsFind: id === reply.findId
            // Views made again, or made for a long settled reply, are made in the window's idle
            // time.
            readonly property bool madeBefore: viewHeight >= 0 && reply.windowed
            property bool letGo: false
            // The views are wanted in the band. Leaving it lets them go at once; coming back makes
            // them on the next turn of the event loop, not while the band is being worked out
            // (their height decides whether the piece is in the band).
            property bool wanted: true
            // A reply without a band shows every piece from the start.
            Component.onCompleted: {
                if (reply.bandTop === -Infinity && reply.bandBottom === Infinity)
                    band.add(piece)
            }
            Component.onDestruction: if (holdsSelection) replyData.hold(id, false)
            onInBandChanged: if (!inBand) wanted = false; else reply.wantViewsLater(piece)
            implicitHeight: (viewHeight >= 0 ? viewHeight : estimate) + (index > 0 && kind !== "space" ? gap : 0)
            Env.markdownBlockKey: key

            Loader {
                id: loader

                x: piece.indent
                y: piece.index > 0 ? piece.gap : 0
                active: piece.kind !== "space"
                        && (piece.holdsSelection || piece.holdsFind || !reply.growing || piece.wanted || !piece.measured)
                onActiveChanged: if (!active) piece.letGo = true
                // The piece itself stays, holding its place in the column (which leaves hidden
                // items out); what it shows leaves the scene outside the band. Items kept made there
                // (a selection's, or those of a piece not yet measured) keep their sizes, texts and
                // selection (their environment still comes from the piece, which owns them), but a
                // frame no longer walks their nodes: hidden items keep theirs, so a long reply's far
                // pieces would cost every frame.
                parent: piece.inBand ? piece : null
                // The piece takes this width itself: a loader of set width would ask a text run
                // for its natural width, which lays out all its text again, unwrapped, on every
                // change of a growing reply.
                readonly property real pieceWidth: piece.width - x
                // A growing reply's new pieces (past its first), the views of a long settled
                // reply's pieces and of pieces coming back into the band are made in the window's
                // idle time, a slice at a time.
                asynchronous: piece.letGo || piece.madeBefore
                              || (reply.growing ? piece.index > 0 : reply.windowed)
                sourceComponent: piece.kind === "text" ? textPiece
                               : piece.kind === "code" ? codePiece
                               : piece.kind === "table" ? tablePiece
                               : piece.kind === "rule" ? rulePiece
                               : piece.kind === "cards" ? cardsPiece
                               : piece.kind === "plain" ? plainPiece : null
                readonly property Item owner: piece
            }
        }
    }

    // A piece of the rest of a very long reply, as it is written.
    Component {
        id: plainPiece

        TranscriptText {
            id: plain

            readonly property Item piece: parent ? parent.owner : null
            // The text is in (it goes in from the turn after the view is made).
            readonly property bool filled: !fill.pending

            objectName: "replyPlain"
            width: parent ? parent.pieceWidth : 0
            font.family: Look.fixedFontFamily
            font.pixelSize: Math.round(MarkdownFonts.codeFont(Env.markdownZoom).pixelSize)
            marks: reply.marks
            leaf: Env.markdownBlockKey

            // A piece that grows at its end while the reply streams only adds its new end.
            PlainTextFill {
                id: fill

                document: plain.textDocument
                text: plain.piece ? plain.piece.code : ""
            }
        }
    }

    Component {
        id: textPiece

        ReplyRunText {
            readonly property Item piece: parent ? parent.owner : null

            objectName: "replyText"
            width: parent ? parent.pieceWidth : 0
            run: piece ? piece.run : null
            marks: reply.marks
            where: reply.where
            font.pixelSize: reply.bodySize
            onMenuAsked: function(link) { reply.showLinkMenu(link) }
        }
    }

    Component {
        id: codePiece

        Loader {
            id: fenced

            readonly property Item piece: parent ? parent.owner : null
            readonly property var choice: ReplyRules.fencedBlock(piece ? piece.code : "", piece ? piece.language : "")

            width: parent ? parent.pieceWidth : 0

            sourceComponent: choice.kind === "qr" ? qrBlock : choice.kind === "qrTooLong" ? tooLongBlock : codeBlock

            Component {
                id: codeBlock

                CodeBlock {
                    width: fenced.width
                    source: fenced.piece ? fenced.piece.code : ""
                    info: fenced.piece ? fenced.piece.language : ""
                    title: fenced.choice.title
                    context: reply.context
                    marks: reply.marks
                }
            }

            // A block asked to show as a QR code that is too long for one: the code, and why.
            Component {
                id: tooLongBlock

                Column {
                    spacing: 4

                    Loader {
                        width: fenced.width
                        sourceComponent: codeBlock
                    }

                    Label {
                        objectName: "qrTooLong"
                        width: fenced.width
                        text: fenced.choice.message
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Math.round(DisplaySizes.systemFontSize * 0.85)
                        color: Env.colors.secondaryText
                    }
                }
            }

            Component {
                id: qrBlock

                QRCodeBlock {
                    width: fenced.width
                    text: fenced.choice.text
                    label: fenced.choice.label
                    link: fenced.choice.link
                    where: reply.where
                }
            }
        }
    }

    Component {
        id: cardsPiece

        ReplyFileCards {
            width: parent ? parent.pieceWidth : 0

            blockID: reply.replyId + "/" + Env.markdownBlockKey
            chatID: reply.chatId
            chatServerID: reply.serverId
        }
    }

    Component {
        id: linkMenuComponent

        Menu {
            id: linkMenu

            property string link
            property var entries: []

            objectName: "linkMenu"

            Instantiator {
                model: linkMenu.entries

                delegate: MenuItem {
                    required property var modelData

                    objectName: "linkMenu_" + modelData.action
                    text: modelData.title
                    ToolTip.visible: hovered && modelData.tip.length > 0
                    ToolTip.text: modelData.tip
                    onTriggered: reply.runLinkMenu(modelData.action, linkMenu.link)
                }

                onObjectAdded: function(index, object) { linkMenu.insertItem(index, object) }
                onObjectRemoved: function(index, object) { linkMenu.removeItem(object) }
            }
        }
    }

    // A link shown as a QR code ("Show QR Code…").
    Component {
        id: linkQRComponent

        QRCodePopup {}
    }

    Component {
        id: tablePiece

        MarkdownTableView {
            readonly property Item piece: parent ? parent.owner : null

            width: parent ? parent.pieceWidth : 0

            table: piece ? piece.table : null
            marks: reply.marks
            where: reply.where
            onMenuAsked: function(link) { reply.showLinkMenu(link) }
        }
    }

    Component {
        id: rulePiece

        Item {
            width: parent ? parent.pieceWidth : 0
            implicitHeight: 9

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 1
                color: Env.colors.separator
            }
        }
    }
}
