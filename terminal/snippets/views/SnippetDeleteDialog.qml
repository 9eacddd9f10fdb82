import QtQuick
import QtQuick.Controls
import Vantle.Ui

// Asks before a snippet is deleted on every device; up while `shown`. Any way it goes away ends
// with `dismissed`.
Dialog {
    id: dialog

    property bool shown: false
    signal confirmed()
    signal dismissed()

    objectName: "snippetDeleteDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 340
    modal: true
    visible: shown
    onClosed: dialog.dismissed()

    header: Label {
        objectName: "deleteTitle"
        text: dialog.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.bold: true
        padding: 12
    }

    Label {
        width: parent.width
        text: qsTr("It's deleted on all your devices.")
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            objectName: "confirmDeleteButton"
            text: qsTr("Delete")
            palette.buttonText: Env.colors.red
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            onClicked: {
                dialog.confirmed()
                dialog.close()
            }
        }
        Button {
            objectName: "cancelDeleteButton"
            text: qsTr("Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: dialog.close()
        }
    }
}
