import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// A label (inside a button, not selectable) with the matches of find in chat marked under its
// leaf. Without matches it is plain text, elided; with them the text is drawn from escaped rich
// text that C++ builds, so the outside text is still never read as markup.
Label {
    id: label

    property string plainText
    property var marks: null
    property string leaf
    readonly property bool marked: marks !== null && marks !== undefined && TranscriptRules.hasMatches(plainText, marks)

    text: marked ? TranscriptRules.highlightedHtml(plainText, marks, leaf, Env.colors.findMatch, Env.colors.findCurrent)
                 : plainText
    textFormat: marked ? Text.RichText : Text.PlainText
    elide: marked ? Text.ElideNone : Text.ElideRight
    wrapMode: Text.Wrap
    color: Env.colors.text
}
