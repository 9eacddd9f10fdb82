import QtQuick
import Vantle.Ui
import Vantle.Reply
import Vantle.Transcript

// One run of a reply's formatted text (or a table cell's), read-only and selectable, with its
// quote bars, find marks and links. A click opens a link only once the double-click interval has
// passed, the link drawn pressed until then, so a double click still selects a word; Alt-click
// opens it beside the chat. Its height is measured once per width until the text changes.
TextEdit {
    id: edit

    // A ReplyRun.
    property var run
    property var marks: null
    // Where the text shows, for its links (see ReplyLinks.open).
    property var where: ({})
    // The whole text is one find leaf; "" when the run's own leaves name its parts.
    property string leaf
    readonly property alias filler: filler
    readonly property alias clicks: clicks
    readonly property real measuredHeight: filler.rendering >= 0 ? filler.heightForWidth(width) : 0

    // A secondary click on a link: the owner shows its menu.
    signal menuAsked(string link, string blockKey)

    function openLink(link, blockKey) {
        return ReplyLinks.open(link, Object.assign({ blockKey: blockKey || "" }, where))
    }

    readOnly: true
    selectByMouse: Env.transcriptSelectable
    activeFocusOnPress: Env.transcriptSelectable
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    color: Env.colors.text
    selectionColor: Env.colors.highlight
    selectedTextColor: Env.colors.highlightedText

    HoverHandler {
        cursorShape: edit.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
    }

    TapHandler {
        id: tap

        acceptedButtons: Qt.LeftButton
        gesturePolicy: TapHandler.DragThreshold
        grabPermissions: PointerHandler.ApprovesTakeOverByAnything
        onTapped: function(eventPoint) {
            const x = eventPoint.position.x
            const y = eventPoint.position.y
            const link = edit.linkAt(x, y)
            const position = edit.positionAt(x, y)
            const blockKey = link.length > 0 ? filler.blockAt(position) : ""
            if (link.length > 0 && tapCount === 1 && (tap.point.modifiers & Qt.AltModifier)
                    && ReplyLinks.openBeside(link, edit.where)) {
                clicks.cancelPendingOpen()
                return
            }
            const range = link.length > 0 ? filler.linkRange(position) : ({ start: -1, length: 0 })
            clicks.click(tapCount, link, blockKey, range.start, range.length)
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: function(eventPoint) {
            const link = edit.linkAt(eventPoint.position.x, eventPoint.position.y)
            if (link.length > 0)
                edit.menuAsked(link, filler.blockAt(edit.positionAt(eventPoint.position.x, eventPoint.position.y)))
        }
    }

    ReplyLinkClicks {
        id: clicks

        interval: Qt.styleHints.mouseDoubleClickInterval
        onOpenRequested: function(link, blockKey) { edit.openLink(link, blockKey) }
    }

    ReplyTextDocument {
        id: filler

        document: edit.textDocument
        run: edit.run
        dark: Env.dark
        textColor: Env.colors.text
        secondaryColor: Env.colors.secondaryText
        linkColor: Env.colors.accent
        accentColor: Env.colors.accent
    }

    FindHighlighter {
        document: edit.textDocument
        marks: edit.marks
        leaf: edit.leaf
        segments: edit.leaf.length > 0 ? [] : filler.leaves
        matchColor: Env.colors.findMatch
        currentColor: Env.colors.findCurrent
    }

    // The link waiting to open, drawn pressed.
    Repeater {
        model: clicks.waiting && filler.rendering >= 0 ? filler.rangeRects(clicks.pressedStart, clicks.pressedLength) : []

        delegate: Rectangle {
            required property var modelData

            objectName: "pressedLink"
            z: -1
            x: modelData.x
            y: modelData.y
            width: modelData.width
            height: modelData.height
            radius: 2
            // The selection's colour, light enough to keep the link's own colour readable.
            color: Env.colors.highlight
            opacity: 0.3
        }
    }

    // The bars of quoted paragraphs, behind the text.
    Repeater {
        model: filler.quoteBars

        delegate: Rectangle {
            required property var modelData

            objectName: "quoteBar"
            z: -1
            x: modelData.x
            y: modelData.y
            width: modelData.width
            height: modelData.height
            radius: 1.5
            color: Env.colors.tertiaryText
        }
    }
}
