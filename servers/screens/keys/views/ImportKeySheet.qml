import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Keys

// The sheet that brings an OpenSSH private key into the keyring: chosen from a file or pasted,
// with its passphrase once the key turned out to need one, and the name to give it. It closes
// itself after the import; a failure stays with everything entered.
SheetChrome {
    id: sheet

    required property ImportKeyForm form
    signal cancelled()

    title: qsTr("Import Key")
    initialFocus: chooseButton
    sheetWidth: 520
    minimumHeight: 460
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item { Layout.preferredHeight: 2 }

            FormSection {
                header: qsTr("Private key")
                footer: qsTr("For example ~/.ssh/id_ed25519. The key goes into this computer's keyring; only its name and public half sync.")

                Button {
                    id: chooseButton

                    objectName: "chooseFile"
                    text: qsTr("Choose File…")
                    icon.name: "doc"
                    onClicked: fileDialog.open()
                }
                ScrollView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 110

                    TextArea {
                        id: keyText

                        objectName: "keyText"
                        text: sheet.form.text
                        onTextChanged: if (text !== sheet.form.text) sheet.form.text = text
                        font.family: "monospace"
                        font.pixelSize: 11
                        wrapMode: TextEdit.WrapAnywhere
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase
                        placeholderText: qsTr("Or paste it: -----BEGIN OPENSSH PRIVATE KEY-----…")
                        KeyNavigation.tab: passphraseField.visible ? passphraseField : nameField.field
                    }
                }
            }

            FormSection {
                visible: sheet.form.needsPassphrase
                footer: qsTr("The key is encrypted. Its passphrase is only used to open it here; Vantle keeps the key, not the passphrase.")

                TextField {
                    id: passphraseField

                    objectName: "passphraseField"
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                    placeholderText: qsTr("Passphrase")
                    text: sheet.form.passphrase
                    onTextEdited: sheet.form.passphrase = text
                    onAccepted: if (sheet.form.canImport) sheet.form.importKey()
                    onVisibleChanged: if (visible) forceActiveFocus()
                }
            }

            FormSection {
                FormField {
                    id: nameField

                    objectName: "nameField"
                    Layout.fillWidth: true
                    label: qsTr("Name")
                    prompt: qsTr("The key's comment")
                    text: sheet.form.name
                    onEdited: text => sheet.form.name = text
                    field.onAccepted: if (sheet.form.canImport) sheet.form.importKey()
                }
            }

            FormSection {
                visible: sheet.form.problem.length > 0

                SymbolLabel {
                    objectName: "problem"
                    systemImage: "exclamationmark.triangle.fill"
                    title: sheet.form.problem
                    color: Env.colors.red
                }
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 12
            confirmTitle: qsTr("Import")
            confirmEnabled: sheet.form.canImport
            onCancelled: sheet.cancelled()
            onConfirmed: sheet.form.importKey()
        }

        FileDialog {
            id: fileDialog

            title: qsTr("Choose a Private Key")
            currentFolder: "file://" + sheet.form.sshFolder
            onAccepted: sheet.form.readFile(selectedFile)
        }
    }
}
