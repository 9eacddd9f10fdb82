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
    // The colours it draws with; a card that holds them already hands them down, so that the
    // label does not look the environment up again.
    property SceneColors colors: Env.colors
    readonly property bool marked: marks !== null && marks !== undefined && TranscriptRules.hasMatches(plainText, marks)

    text: marked ? TranscriptRules.highlightedHtml(plainText, marks, leaf, colors.findMatch, colors.findCurrent)
                 : plainText
    textFormat: marked ? Text.RichText : Text.PlainText
    elide: marked ? Text.ElideNone : Text.ElideRight
    wrapMode: Text.Wrap
    color: colors.text
}
