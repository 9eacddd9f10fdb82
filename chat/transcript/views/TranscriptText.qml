import QtQuick
import Vantle.Ui
import Vantle.Transcript

// Transcript text: plain text (never Markdown, never markup), selectable with the mouse while the
// row allows it (Env.transcriptSelectable), with the matches of find in chat marked under its leaf.
TextEdit {
    id: edit

    // The find marks of the item the text belongs to, and the text's leaf name.
    property var marks: null
    property string leaf
    readonly property alias highlighter: highlighter

    readOnly: true
    selectByMouse: Env.transcriptSelectable
    activeFocusOnPress: Env.transcriptSelectable
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    color: Env.colors.text
    selectionColor: Env.colors.highlight
    selectedTextColor: Env.colors.highlightedText

    FindHighlighter {
        id: highlighter

        document: edit.textDocument
        marks: edit.marks
        leaf: edit.leaf
        matchColor: Env.colors.findMatch
        currentColor: Env.colors.findCurrent
    }
}
