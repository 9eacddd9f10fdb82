import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// Delete Account: what deletion removes, the master password and one more question; then that
// the account is gone, and the choice to clear this computer's servers and keys too.
SheetChrome {
    id: sheet

    signal dismiss()

    readonly property DeleteAccountForm form: form
    // Not while the deletion runs.
    readonly property bool closable: !form.working

    title: qsTr("Delete Account")
    sheetWidth: 480
    minimumHeight: 380
    fillsHeight: true
    initialFocus: passwordField.field

    ColumnLayout {
        spacing: 0

        DeleteAccountForm {
            id: form

            app: AccountEngine.app
        }

        AppDialog {
            id: confirming

            objectName: "confirmDelete"

            ColumnLayout {
                spacing: 12

                Label {
                    Layout.preferredWidth: 320
                    text: qsTr("Delete your Vantle account?")
                    wrapMode: Text.Wrap
                    font.bold: true
                }
                Label {
                    Layout.preferredWidth: 320
                    text: qsTr("This can't be undone.")
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    spacing: 8

                    Button {
                        text: qsTr("Cancel")
                        onClicked: confirming.close()
                    }
                    ThemedPrimaryButton {
                        objectName: "confirmDeleteButton"
                        text: qsTr("Delete Account")
                        destructive: true
                        onClicked: {
                            confirming.close()
                            form.deleteAccount()
                        }
                    }
                }
            }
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
                    visible: !form.deleted

                    Label {
                        Layout.fillWidth: true
                        text: form.explanation
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Your other devices are signed out the next time they sync. What's on each device stays there unless you clear it.")
                        wrapMode: Text.Wrap
                        color: Env.colors.secondaryText
                    }
                }
                FormSection {
                    visible: !form.deleted
                    footer: qsTr("To make sure it's you.")

                    PasswordField {
                        id: passwordField

                        objectName: "password"
                        Layout.fillWidth: true
                        label: qsTr("Master password")
                        text: form.password
                        onEdited: text => form.password = text
                    }
                }

                FormSection {
                    objectName: "deletedSection"
                    visible: form.deleted
                    footer: form.cleared ? qsTr("This device's servers, API keys, saved passwords and SSH keys are cleared too. Its own key stays.")
                                         : qsTr("Your other devices are signed out the next time they sync. What's on this device is still here.")

                    AccountNote {
                        objectName: "deleted"
                        systemImage: "checkmark.circle.fill"
                        text: qsTr("Your account is deleted.")
                        color: Env.colors.green
                    }
                }
                FormSection {
                    visible: form.deleted && !form.cleared
                    footer: qsTr("Or keep them, and use Vantle on this device without an account.")

                    Button {
                        objectName: "clearThisDevice"
                        text: qsTr("Clear This Device's Servers, Keys and Passwords")
                        palette.buttonText: Env.colors.red
                        onClicked: form.clearThisDevice()
                    }
                }

                AccountProblem {
                    text: form.problem
                }
            }

            AccountBusy {
                visible: form.working
                text: qsTr("Deleting your account…")
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 12
            cancelTitle: form.deleted ? "" : qsTr("Cancel")
            cancelEnabled: !form.working
            confirmTitle: form.deleted ? qsTr("Done") : qsTr("Delete Account")
            confirmDestructive: !form.deleted
            confirmEnabled: form.deleted || form.canDelete
            onCancelled: sheet.dismiss()
            onConfirmed: form.deleted ? sheet.dismiss() : confirming.open()
        }
    }
}
