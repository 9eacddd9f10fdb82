import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Reply
import Vantle.Transcript

// An agent's Markdown reply: runs of formatted, selectable text (quotes with their bars, task
// boxes, links), code blocks and QR codes, tables and rules, one piece under the other. Pieces keep
// their views while the reply grows, and a growing run replaces only its tail.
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
    Component.onCompleted: offerFiles()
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
    }

    Repeater {
        model: replyData.model

        delegate: Item {
            id: piece

            // The piece's entry, read by its roles: typed properties, which leave the script
            // engine's heap alone (an entry read whole would be made a script object, with a
            // string for each of its texts, for every piece of a long reply).
            required property int index
            required property string kind
            required property string key
            required property real gap
            required property real indent
            // A text run's ReplyRun, a code block's MarkdownText and language, a table's MarkdownTable.
            required property var run
            required property var code
            required property string language
            required property var table

            width: reply.width
            // The piece lies within the band.
            readonly property bool inBand: y + height >= reply.bandTop && y <= reply.bandBottom
            // The height of the piece's views, kept when they are let go. A text run's height is
            // measured once per width until its text changes.
            property real viewHeight: 0
            // (Views being let go, already out of the piece, are not measured.)
            readonly property real madeHeight: !loader.item || !loader.active ? -1
                                             : kind === "text" ? loader.item.measuredHeight : loader.implicitHeight
            onMadeHeightChanged: if (madeHeight >= 0) viewHeight = madeHeight
            // While the reply grows, the views of a piece that left the band are let go once they
            // were shown in it (and so measured), unless the reader has selected some of its
            // text: the views of a long reply's far pieces (a table's cells, a code block's header
            // and buttons) would otherwise keep the script engine's heap growing with the reply,
            // and every pass of its garbage collector, which holds up the window, would take
            // longer. A piece made again when it comes back keeps its place and height until its
            // views are ready.
            property bool measured: false
            readonly property bool shownInBand: inBand && loader.status === Loader.Ready
            onShownInBandChanged: if (shownInBand) measured = true
            readonly property bool holdsSelection: loader.item !== null && kind === "text"
                                                   && loader.item.selectionEnd > loader.item.selectionStart
            property bool letGo: false
            // The views are wanted in the band. Leaving it lets them go at once; coming back makes
            // them on the next turn of the event loop, not while the band is being worked out
            // (their height decides whether the piece is in the band).
            property bool wanted: true
            onInBandChanged: if (!inBand) wanted = false; else Qt.callLater(wantViews)
            function wantViews() { wanted = inBand }
            implicitHeight: viewHeight + (index > 0 ? gap : 0)
            Env.markdownBlockKey: key

            Loader {
                id: loader

                x: piece.indent
                y: piece.index > 0 ? piece.gap : 0
                active: piece.wanted || !reply.growing || !piece.measured || piece.holdsSelection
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
                // A growing reply's new pieces (past its first) and the views of pieces coming
                // back into the band are made in the window's idle time, a slice at a time.
                asynchronous: piece.letGo || reply.growing && piece.index > 0
                sourceComponent: piece.kind === "text" ? textPiece
                               : piece.kind === "code" ? codePiece
                               : piece.kind === "table" ? tablePiece
                               : piece.kind === "rule" ? rulePiece
                               : piece.kind === "cards" ? cardsPiece : null
                readonly property Item owner: piece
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
