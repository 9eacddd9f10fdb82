import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Browser

// The browser access list's confirmation: driving a site, never asking, removing a chat's access
// or everyone's. Cancel, Escape and closing it change nothing.
AppDialog {
    id: dialog

    required property BrowserAccessModel access

    objectName: "browserAccessConfirm"
    width: 400
    visible: access.confirming.length > 0
    title: access.confirmTitle
    onRejected: access.cancel()
    onClosed: if (access.confirming.length > 0) access.cancel()

    // The title names a chat: plain text.
    header: Label {
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.bold: true
        padding: 16
        bottomPadding: 4
    }

    Label {
        width: dialog.availableWidth
        visible: text.length > 0
        text: dialog.access.confirmMessage
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelConfirm"
            text: qsTr("Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "acceptConfirm"
            text: dialog.access.confirmButton
            palette.buttonText: dialog.access.confirmDestroys ? Env.colors.red : Env.colors.text
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            onClicked: dialog.access.confirm()
        }
    }
}
