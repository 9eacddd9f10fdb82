import QtQuick
import Vantle.Ui
import Vantle.Reply
import Vantle.Transcript

// One run of a reply's formatted text (or a table cell's), read-only and selectable, with its
// quote bars, find marks and links. A click opens a link only once the double-click interval has
// passed, the link drawn pressed until then, so a double click still selects a word; Alt-click
// opens it beside the chat. Its height is measured once per width until the text changes.
// A chat makes many of these: besides the edit it makes only its filler and the watcher of its
// pointer; the quote bars, the pressed link and the find marks are made by those once needed.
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
    readonly property alias clicks: pointer.clicks
    readonly property real measuredHeight: filler.rendering >= 0 ? filler.heightForWidth(width) : 0

    // A secondary click on a link: the owner shows its menu.
    signal menuAsked(string link, string blockKey)

    readOnly: true
    selectByMouse: Env.transcriptSelectable
    activeFocusOnPress: Env.transcriptSelectable
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    color: Env.colors.text
    selectionColor: Env.colors.highlight
    selectedTextColor: Env.colors.highlightedText

    ReplyTextDocument {
        id: filler

        document: edit.textDocument
        run: edit.run
        colors: Env.colors
        marks: edit.marks
        leaf: edit.leaf
    }

    ReplyRunPointer {
        id: pointer

        target: edit
        filler: filler
        where: edit.where
        onMenuAsked: function(link, blockKey) { edit.menuAsked(link, blockKey) }
    }
}
