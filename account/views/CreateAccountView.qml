import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// Create Account: an email and a master password typed twice; once the account exists the sheet
// goes on to its recovery code, in place.
Item {
    id: sheet

    signal dismiss()

    readonly property CreateAccountForm form: form
    // The recovery code's page keeps the sheet until "I've Saved It".
    readonly property bool closable: !page.item || page.item.closable !== false

    implicitWidth: page.implicitWidth
    implicitHeight: page.implicitHeight

    function takeFocus() {
        if (page.item && typeof page.item.takeFocus === "function")
            page.item.takeFocus()
    }

    CreateAccountForm {
        id: form

        app: AccountEngine.app
        onCloseRequested: sheet.dismiss()
    }

    JoinQuestionAlert {}

    Loader {
        id: page

        anchors.fill: parent
        sourceComponent: form.created ? recovery : entry
    }

    Component {
        id: recovery

        RecoveryCodeView {
            newAccountPassword: sheet.form.password
            onDismiss: sheet.dismiss()
        }
    }

    Component {
        id: entry

        SheetChrome {
            title: qsTr("Create Account")
            sheetWidth: 480
            minimumHeight: 460
            fillsHeight: true
            initialFocus: emailField.field

            ColumnLayout {
                spacing: 0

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
                            FormField {
                                id: emailField

                                objectName: "email"
                                Layout.fillWidth: true
                                label: qsTr("Email")
                                prompt: qsTr("you@example.com")
                                text: form.email
                                field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
                                onEdited: text => form.email = text
                            }
                        }

                        FormSection {
                            objectName: "passwordSection"
                            footer: form.passwordFooter

                            PasswordField {
                                objectName: "password"
                                Layout.fillWidth: true
                                label: qsTr("Master password")
                                labelWidth: 160
                                text: form.password
                                onEdited: text => form.password = text
                            }
                            PasswordField {
                                objectName: "again"
                                Layout.fillWidth: true
                                label: qsTr("Master password again")
                                labelWidth: 160
                                text: form.again
                                onEdited: text => form.again = text
                            }
                        }

                        FormSection {
                            AccountNote {
                                text: qsTr("We can't reset this password. If you forget it and lose every device, your data can't be recovered.")
                            }
                        }

                        AccountProblem {
                            text: form.problem
                        }
                    }

                    AccountBusy {
                        visible: form.working
                        text: qsTr("Creating your account…")
                    }
                }

                SheetButtons {
                    Layout.fillWidth: true
                    Layout.margins: 12
                    confirmTitle: qsTr("Create")
                    confirmEnabled: form.canCreate
                    onCancelled: sheet.dismiss()
                    onConfirmed: form.create()
                }
            }
        }
    }
}
