import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerSetup
import Vantle.ServerAccess

// Imports an OpenSSH private key, pasted or from a key file, into this device's keyring for a
// login step; the login check runs again afterwards. The importer shows the sheet while its
// `importing` is on and offers importKey(text, passphrase, name) and importKeyFile(file,
// passphrase, name), each returning the failure's sentence or nothing.
Popup {
    id: sheet

    required property QtObject importer
    property string failure

    objectName: "importKeySheet"
    anchors.centerIn: Overlay.overlay
    modal: true
    padding: 0
    visible: importer.importing
    onClosed: {
        importer.importing = false
        privateText.clear()
        passphraseField.field.clear()
        nameField.field.clear()
        failure = ""
    }

    contentItem: SheetChrome {
        title: qsTr("Import a Key")
        sheetWidth: 480
        minimumHeight: 320

        ColumnLayout {
            spacing: 10

            FormSection {
                Layout.margins: 12
                footer: qsTr("The private key stays on this device, in its keyring.")

                ScrollView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 120

                    TextArea {
                        id: privateText

                        objectName: "privateKeyText"
                        placeholderText: "-----BEGIN OPENSSH PRIVATE KEY-----"
                        font.family: Look.fixedFontFamily
                        font.pixelSize: 11
                        wrapMode: TextEdit.WrapAnywhere
                    }
                }
                FormField {
                    id: passphraseField

                    Layout.fillWidth: true
                    label: qsTr("Passphrase")
                    prompt: qsTr("If it has one")
                    field.echoMode: TextInput.Password
                }
                FormField {
                    id: nameField

                    Layout.fillWidth: true
                    label: qsTr("Name")
                    prompt: qsTr("Optional")
                }
            }

            ProblemLabel {
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                text: sheet.failure
                warning: false
            }

            RowLayout {
                Layout.margins: 12
                Button {
                    objectName: "chooseKeyFile"
                    text: qsTr("Choose File…")
                    onClicked: keyFileDialog.open()
                }
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    text: qsTr("Cancel")
                    onClicked: sheet.close()
                }
                ThemedPrimaryButton {
                    objectName: "importKeyButton"
                    text: qsTr("Import")
                    enabled: privateText.text.length > 0
                    onClicked: sheet.failure = sheet.importer.importKey(privateText.text, passphraseField.text, nameField.text)
                }
            }
        }
    }

    FileDialog {
        id: keyFileDialog

        title: qsTr("Choose a Private Key")
        onAccepted: sheet.failure = sheet.importer.importKeyFile(selectedFile, passphraseField.text, nameField.text)
    }
}
