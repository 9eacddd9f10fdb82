import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// The sign-in sheet's recovery page: the email, a recovery code and a new master password typed
// twice. "Back" returns to the sign-in form as it was.
SheetChrome {
    id: sheet

    signal back()
    signal dismiss()

    property string startingEmail
    readonly property RecoverAccountForm form: form

    title: qsTr("Use Recovery Code")
    sheetWidth: 480
    minimumHeight: 460
    fillsHeight: true
    initialFocus: emailField.field

    ColumnLayout {
        spacing: 0

        RecoverAccountForm {
            id: form

            app: AccountEngine.app
            Component.onCompleted: email = sheet.startingEmail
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
                    footer: qsTr("The code you printed or saved when you made it. Capitals, spaces and dashes don't matter.")

                    FormField {
                        id: emailField

                        objectName: "email"
                        Layout.fillWidth: true
                        label: qsTr("Email")
                        labelWidth: 100
                        prompt: qsTr("you@example.com")
                        text: form.email
                        field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
                        onEdited: text => form.email = text
                    }
                    FormField {
                        objectName: "code"
                        Layout.fillWidth: true
                        label: qsTr("Recovery code")
                        labelWidth: 100
                        prompt: qsTr("XXXX-XXXX-XXXX-…")
                        monospaced: true
                        text: form.code
                        field.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                        onEdited: text => form.code = text
                    }
                }

                FormSection {
                    objectName: "passwordSection"
                    footer: form.passwordFooter

                    PasswordField {
                        objectName: "password"
                        Layout.fillWidth: true
                        label: qsTr("New master password")
                        labelWidth: 190
                        text: form.password
                        onEdited: text => form.password = text
                    }
                    PasswordField {
                        objectName: "again"
                        Layout.fillWidth: true
                        label: qsTr("New master password again")
                        labelWidth: 190
                        text: form.again
                        onEdited: text => form.again = text
                    }
                }

                AccountProblem {
                    text: form.problem
                }
            }

            AccountBusy {
                visible: form.working
                text: qsTr("Recovering your account…")
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 12
            cancelTitle: qsTr("Back")
            confirmTitle: qsTr("Recover")
            confirmEnabled: form.canRecover
            onCancelled: sheet.back()
            onConfirmed: form.recover()
        }
    }
}
