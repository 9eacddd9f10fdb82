import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// Remove a device: what removal does, the master password, and whether to change the password
// next (the account page opens that sheet once this one has gone).
SheetChrome {
    id: sheet

    signal dismiss()

    property alias page: form.page
    readonly property RemoveDeviceForm form: form

    title: qsTr("Remove %1?").arg(form.name)
    sheetWidth: 460
    minimumHeight: 340
    fillsHeight: true
    initialFocus: passwordField.field

    ColumnLayout {
        spacing: 0

        RemoveDeviceForm {
            id: form

            app: AccountEngine.app
            onCloseRequested: sheet.dismiss()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: fields.implicitHeight

            ThemedForm {
                id: fields

                anchors.fill: parent
                enabled: !form.working

                Item { Layout.preferredHeight: 2 }

                FormSection {
                    Label {
                        objectName: "explanation"
                        Layout.fillWidth: true
                        text: qsTr("%1 is signed out and can't sync again. Your account's encryption key changes, so what's on that device can't open anything new. Your other devices ask for your master password once.").arg(form.name)
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                }

                FormSection {
                    footer: qsTr("If it was lost or stolen, change your master password too.")

                    PasswordField {
                        id: passwordField

                        objectName: "password"
                        Layout.fillWidth: true
                        label: qsTr("Master password")
                        text: form.password
                        onEdited: text => form.password = text
                        field.onAccepted: form.remove()
                    }
                    ThemedSwitch {
                        objectName: "changePassword"
                        text: qsTr("Change my password too")
                        checked: form.changePassword
                        onToggled: form.changePassword = checked
                    }
                }

                AccountProblem {
                    text: form.problem
                }
            }

            AccountBusy {
                visible: form.working
                text: qsTr("Removing %1…").arg(form.name)
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 12
            confirmTitle: qsTr("Remove")
            confirmDestructive: true
            confirmEnabled: form.canRemove
            onCancelled: sheet.dismiss()
            onConfirmed: form.remove()
        }
    }
}
