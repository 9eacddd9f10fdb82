import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Sidebar

// The confirmation before a saved server is forgotten, and the alert when it could not be.
Item {
    id: removal

    property alias app: dialogModel.app
    readonly property alias model: dialogModel

    // Asks about the server with the id.
    function ask(serverID) {
        dialogModel.ask(serverID)
    }

    ServerRemovalDialogModel {
        id: dialogModel
    }

    AppDialog {
        id: confirm

        objectName: "removalDialog"
        width: 360
        title: dialogModel.title
        onClosed: if (dialogModel.presented) dialogModel.dismiss()

        Label {
            objectName: "removalMessage"
            width: parent.width
            text: dialogModel.message
            wrapMode: Text.Wrap
        }

        footer: DialogButtonBox {
            Button {
                objectName: "cancelRemoval"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }

            ThemedPrimaryButton {
                objectName: "confirmRemoval"
                text: qsTr("Remove")
                destructive: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: dialogModel.remove()
            }

            onRejected: dialogModel.dismiss()
        }
    }

    // A popup that closes itself drops a visibility binding, so the model's changes open and close
    // the dialogs.
    Connections {
        target: dialogModel

        function onChanged() {
            if (dialogModel.presented)
                confirm.open()
            else
                confirm.close()
        }

        function onFailureChanged() {
            if (dialogModel.failureTitle.length > 0)
                failure.open()
            else
                failure.close()
        }
    }

    AppDialog {
        id: failure

        objectName: "removalFailure"
        width: 360
        returnAccepts: true
        title: dialogModel.failureTitle
        standardButtons: Dialog.Ok
        onClosed: dialogModel.dismissFailure()

        Label {
            objectName: "removalFailureText"
            width: parent.width
            text: dialogModel.failure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
