import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Keys

// The sheet that writes a key's private half to a file: the owner's confirmation, then a
// passphrase (or none), then "Save…", which saves the file readable by its owner only, as often
// as wanted.
SheetChrome {
    id: sheet

    required property ExportKeyForm form
    signal cancelled()

    title: form.title
    initialFocus: form.unlocked ? passphraseField : continueButton
    sheetWidth: 480
    minimumHeight: 320
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item { Layout.preferredHeight: 2 }

            FormSection {
                objectName: "locked"
                visible: !sheet.form.unlocked

                Label {
                    Layout.fillWidth: true
                    text: sheet.form.confirmText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                Button {
                    id: continueButton

                    objectName: "continue"
                    text: qsTr("Continue…")
                    onClicked: sheet.form.unlock()
                }
            }

            FormSection {
                objectName: "passphrases"
                visible: sheet.form.unlocked && !sheet.form.ready
                footer: sheet.form.passphraseFooter

                TextField {
                    id: passphraseField

                    objectName: "passphraseField"
                    Layout.fillWidth: true
                    visible: !sheet.form.withoutPassphrase
                    echoMode: TextInput.Password
                    placeholderText: qsTr("Passphrase")
                    text: sheet.form.passphrase
                    onTextEdited: sheet.form.passphrase = text
                    onAccepted: againField.forceActiveFocus()
                }
                TextField {
                    id: againField

                    objectName: "againField"
                    Layout.fillWidth: true
                    visible: !sheet.form.withoutPassphrase
                    echoMode: TextInput.Password
                    placeholderText: qsTr("Passphrase again")
                    text: sheet.form.again
                    onTextEdited: sheet.form.again = text
                    onAccepted: if (sheet.form.canExport) sheet.form.exportKey()
                }
                ThemedSwitch {
                    objectName: "withoutPassphrase"
                    text: qsTr("Export without a passphrase")
                    checked: sheet.form.withoutPassphrase
                    onToggled: sheet.form.withoutPassphrase = checked
                }
            }

            FormSection {
                objectName: "readyToSave"
                visible: sheet.form.ready
                footer: sheet.form.readyFooter

                SymbolLabel {
                    systemImage: "checkmark.circle.fill"
                    title: qsTr("Ready to save")
                    color: Env.colors.green
                }
                Button {
                    id: saveButton

                    objectName: "save"
                    text: qsTr("Save…")
                    icon.name: "square.and.arrow.down"
                    onClicked: saveDialog.open()
                }
            }

            FormSection {
                visible: sheet.form.problem.length > 0

                SymbolLabel {
                    objectName: "problem"
                    Layout.fillWidth: true
                    systemImage: "exclamationmark.triangle.fill"
                    title: sheet.form.problem
                    color: Env.colors.red
                }
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 12
            cancelTitle: sheet.form.ready ? qsTr("Done") : qsTr("Cancel")
            confirmTitle: sheet.form.unlocked && !sheet.form.ready ? qsTr("Export") : ""
            confirmEnabled: sheet.form.canExport
            onCancelled: sheet.cancelled()
            onConfirmed: sheet.form.exportKey()
        }

        FileDialog {
            id: saveDialog

            fileMode: FileDialog.SaveFile
            selectedFile: "file:///" + sheet.form.suggestedName
            onAccepted: sheet.form.save(selectedFile)
        }
    }

    // The keyboard follows the steps: the passphrase once unlocked, "Save…" once the file is made.
    readonly property bool unlocked: form.unlocked
    readonly property bool ready: form.ready
    onUnlockedChanged: if (unlocked && passphraseField.visible) passphraseField.forceActiveFocus()
    onReadyChanged: if (ready) saveButton.forceActiveFocus()
}
