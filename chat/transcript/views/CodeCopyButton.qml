import QtQuick
import Vantle.Ui

// The copy capsule of code blocks and tool output: "Copy", then "Copied" with a check mark in the
// tint colour for two seconds after a copy.
TranscriptCapsule {
    id: button

    property string copyText
    // What copies its own text instead (a code block's data), so that the text need not pass
    // through the script engine.
    property QtObject source: null

    title: feedback.copied ? qsTr("Copied") : qsTr("Copy")
    systemImage: feedback.copied ? "checkmark" : "doc.on.doc"
    color: feedback.copied ? colors.accent : colors.text
    help: qsTr("Copy")
    onClicked: {
        if (button.source)
            button.source.copy()
        else
            Clipboard.copy(button.copyText, false)
        feedback.noteCopied()
    }

    CopyFeedback {
        id: feedback

        title: qsTr("Copy")
    }
}
