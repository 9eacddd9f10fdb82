import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// Asks before this device's SSH key is kept in a key file instead of the keyring, naming the file
// and what it means; the key is made only when the person agrees.
AppDialog {
    id: consent

    // The app's KeyringAccess.
    required property QtObject keyring

    objectName: "keyFileConsent"
    width: Math.min(420, parent ? parent.width - 40 : 420)
    padding: 20
    topPadding: 12
    defaultButton: confirmKeyFile
    title: qsTr("Keep this device's key in a file?")

    // The text wraps at the dialog's width, which does not follow the text.
    contentWidth: width - leftPadding - rightPadding
    contentHeight: question.implicitHeight

    Label {
        id: question

        objectName: "keyFileQuestion"
        width: consent.contentWidth
        text: consent.keyring.keyFileQuestion
        textFormat: Text.PlainText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        lineHeight: 1.1
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelKeyFile"
            text: qsTr("Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }

        ThemedPrimaryButton {
            id: confirmKeyFile

            objectName: "confirmKeyFile"
            text: qsTr("Keep Key in a File")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }

    onAccepted: keyring.keepKeyInFile()
}
