import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Keys

// The sheet that gives a key a new name (also its public line's comment). It closes itself after
// the rename; a failure stays with the name entered.
SheetChrome {
    id: sheet

    required property RenameKeyForm form
    signal cancelled()

    title: qsTr("Rename Key")
    initialFocus: nameField.field
    sheetWidth: 460
    minimumHeight: 280
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item { Layout.preferredHeight: 2 }

            FormSection {
                FormField {
                    id: nameField

                    objectName: "nameField"
                    Layout.fillWidth: true
                    label: qsTr("Name")
                    prompt: sheet.form.prompt
                    text: sheet.form.name
                    onEdited: text => sheet.form.name = text
                    field.onAccepted: sheet.form.rename()
                }
            }

            FormSection {
                visible: sheet.form.problem.length > 0

                SymbolLabel {
                    objectName: "problem"
                    systemImage: "exclamationmark.triangle.fill"
                    title: sheet.form.problem
                    color: Env.colors.orange
                }
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 12
            confirmTitle: qsTr("Rename")
            confirmEnabled: sheet.form.canRename
            onCancelled: sheet.cancelled()
            onConfirmed: sheet.form.rename()
        }
    }
}
