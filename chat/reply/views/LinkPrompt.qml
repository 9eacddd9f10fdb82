import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Reply

// "Open this link?": asked before a link from an agent leaves the app for another application.
// Shown while the app's link prompt holds a question; Open hands the link to the system.
Dialog {
    id: dialog

    readonly property var prompt: ReplyLinks.prompt

    objectName: "linkPrompt"
    anchors.centerIn: parent
    width: 420
    modal: true
    visible: prompt ? prompt.asking : false
    title: prompt ? prompt.title : ""
    onClosed: if (prompt && prompt.asking) prompt.answer(false)

    Label {
        objectName: "linkPromptMessage"
        width: dialog.availableWidth
        text: dialog.prompt ? dialog.prompt.message : ""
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
