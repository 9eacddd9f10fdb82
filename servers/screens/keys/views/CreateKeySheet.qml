import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Keys

// The sheet that makes a new Ed25519 key. An empty name names it after this device. It closes
// itself after the key was made; a failure stays with everything entered.
SheetChrome {
    id: sheet

    required property CreateKeyForm form
    signal cancelled()

    title: qsTr("Create Key")
    initialFocus: nameField.field
    sheetWidth: 460
    minimumHeight: 300
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item { Layout.preferredHeight: 2 }

            FormSection {
                footer: qsTr("An Ed25519 key. You can export it (with a passphrase) to use it from other machines and tools.")

                FormField {
                    id: nameField

                    objectName: "nameField"
                    Layout.fillWidth: true
                    label: qsTr("Name")
                    prompt: qsTr("Work key")
                    text: sheet.form.name
                    onEdited: text => sheet.form.name = text
                    field.onAccepted: sheet.form.create()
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
            confirmTitle: qsTr("Create")
            onCancelled: sheet.cancelled()
            onConfirmed: sheet.form.create()
        }
    }
}
