import QtQuick
import Vantle.Ui
import Vantle.Reply
import Vantle.Transcript

// One run of a reply's formatted text (or a table cell's), read-only and selectable, with its
// quote bars, find marks and links. A click opens a link only once the double-click interval has
// passed, the link drawn pressed until then, so a double click still selects a word; Alt-click
// opens it beside the chat. Its height is measured once per width until the text changes.
// A chat makes many of these: besides the edit it makes only its filler, which makes the watcher
// of its pointer (ReplyRunPointer), and, once needed, its quote bars, pressed link and find marks.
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
    readonly property real measuredHeight: filler.rendering >= 0 ? filler.heightForWidth(width) : 0

    // A secondary click on a link: the owner shows its menu. (Raised by the filler's pointer.)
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
        // (It raises menuAsked and reads `where` of this edit.)
        watchesPointer: true
    }
}
