import QtQuick
import Vantle.Ui

// The copy capsule of code blocks and tool output: "Copy", then "Copied" with a check mark in the
// tint colour for two seconds after a copy.
CapsuleButton {
    id: button

    property string copyText

    title: feedback.copied ? qsTr("Copied") : qsTr("Copy")
    systemImage: feedback.copied ? "checkmark" : "doc.on.doc"
    color: feedback.copied ? Env.colors.accent : Env.colors.text
    help: qsTr("Copy")
    onClicked: {
        Clipboard.copy(button.copyText, false)
        feedback.noteCopied()
    }

    CopyFeedback {
        id: feedback

        title: qsTr("Copy")
    }
}
