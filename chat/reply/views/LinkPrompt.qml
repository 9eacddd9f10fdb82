import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Reply

// "Open this link?": asked before a link from an agent leaves the app for another application,
// and "Open this file?" before a saved file that could run goes to its application. Each chat
// view carries one; the question shows in the view that takes it: the one whose window is in
// front, else, a moment later, the first with a window on screen. Open hands the link to the
// system; Cancel, Escape or closing drop it.
Dialog {
    id: dialog

    readonly property var prompt: ReplyLinks.prompt
    readonly property var window: parent ? parent.Window.window : null
    readonly property bool shows: prompt !== null && prompt.asking && prompt.holder === dialog

    // Takes the question while this view's window is in front; otherwise once no view in front
    // took it.
    function offer() {
        if (!prompt || !prompt.asking)
            return
        if (window && window.active)
            prompt.take(dialog)
        else
            Qt.callLater(dialog.offerAnyway)
    }
    function offerAnyway() {
        if (prompt && prompt.asking && !prompt.holder && window && window.visible)
            prompt.take(dialog)
    }

    objectName: "linkPrompt"
    anchors.centerIn: parent
    width: 420
    modal: true
    visible: shows
    title: shows ? prompt.title : ""
    onClosed: if (prompt && prompt.asking && prompt.holder === dialog) prompt.answer(false)
    Component.onCompleted: offer()

    Connections {
        target: dialog.prompt

        function onAskingChanged() { dialog.offer() }
    }

    Connections {
        target: dialog.window

        function onActiveChanged() {
            if (dialog.window.active)
                dialog.offer()
        }
    }

    Label {
        objectName: "linkPromptMessage"
        width: dialog.availableWidth
        text: dialog.shows ? dialog.prompt.message : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            objectName: "linkPromptCancel"
            text: qsTr("Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: dialog.prompt.answer(false)
        }
        Button {
            objectName: "linkPromptOpen"
            text: qsTr("Open")
            highlighted: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            onClicked: dialog.prompt.answer(true)
        }
    }
}
