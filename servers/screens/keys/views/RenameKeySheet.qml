import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Keys

// The sheet that gives a key a new name (also its public line's comment) and, unless turned off,
// rewrites its line on the servers whose last check lists it. It closes itself when nothing
// failed; failures stay, one orange line per server, with the name entered.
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
            enabled: !sheet.form.working

            Item { Layout.preferredHeight: 2 }

            FormSection {
                footer: sheet.form.footer

                FormField {
                    id: nameField

                    objectName: "nameField"
                    Layout.fillWidth: true
                    label: qsTr("Name")
                    prompt: sheet.form.prompt
                    text: sheet.form.name
                    onEdited: text => sheet.form.name = text
                    field.onAccepted: if (sheet.form.canRename) sheet.form.rename()
                }
                ThemedSwitch {
                    objectName: "updateServers"
                    visible: sheet.form.hasServers
                    text: qsTr("Update the name on servers")
                    checked: sheet.form.updateServers
                    onToggled: sheet.form.updateServers = checked
                }
            }

            FormSection {
                visible: sheet.form.problems.length > 0

                Repeater {
                    model: sheet.form.problems

                    delegate: SymbolLabel {
                        required property string modelData

                        objectName: "problem"
                        Layout.fillWidth: true
                        systemImage: "exclamationmark.triangle.fill"
                        title: modelData
                        color: Env.colors.orange
                    }
                }
            }
        }

        RowLayout {
            objectName: "updatingServers"
            Layout.alignment: Qt.AlignHCenter
            visible: sheet.form.working
            spacing: 8

            BusyIndicator {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                running: parent.visible
            }
            Label {
                text: qsTr("Updating servers…")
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
