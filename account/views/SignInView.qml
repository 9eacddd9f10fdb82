import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// Sign In: the account's email and master password; "Forgot Password?" goes on, in the same
// sheet, to recovery with a recovery code.
Item {
    id: sheet

    signal dismiss()

    readonly property SignInForm form: form

    implicitWidth: page.implicitWidth
    implicitHeight: page.implicitHeight

    function takeFocus() {
        if (page.item && typeof page.item.takeFocus === "function")
            page.item.takeFocus()
    }

    SignInForm {
        id: form

        app: AccountEngine.app
        onCloseRequested: sheet.dismiss()
    }

    JoinQuestionAlert {}

    Loader {
        id: page

        anchors.fill: parent
        sourceComponent: form.recovering ? recovery : entry
        onLoaded: Qt.callLater(sheet.takeFocus)
    }

    Component {
        id: recovery

        RecoverAccountView {
            startingEmail: sheet.form.email
            onBack: sheet.form.back()
            onDismiss: sheet.dismiss()
        }
    }

    Component {
        id: entry

        SheetChrome {
            title: qsTr("Sign In")
            sheetWidth: 460
            minimumHeight: 320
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

                        Loader {
                            Layout.fillWidth: true
                            Layout.leftMargin: 16
                            Layout.rightMargin: 16
                            active: form.removedNotice.length > 0
                            visible: active
                            sourceComponent: RemovedNoticeSection {
                                notice: form.removedNotice
                                owner: form
                            }
                        }

                        FormSection {
                            footer: qsTr("Your servers and API keys from your other devices appear here. If this computer has its own, Vantle asks before adding them to your account.")

                            FormField {
                                id: emailField

                                objectName: "email"
                                Layout.fillWidth: true
                                label: qsTr("Email")
                                labelWidth: 120
                                prompt: qsTr("you@example.com")
                                text: form.email
                                field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
                                onEdited: text => form.email = text
                            }
                            PasswordField {
                                objectName: "password"
                                Layout.fillWidth: true
                                label: qsTr("Master password")
                                labelWidth: 120
                                text: form.password
                                onEdited: text => form.password = text
                            }
                        }

                        FormSection {
                            Button {
                                objectName: "forgotPassword"
                                text: qsTr("Forgot Password? Use Recovery Code…")
                                onClicked: form.forgotPassword()
                            }
                        }

                        AccountProblem {
                            text: form.problem
                        }
                    }

                    AccountBusy {
                        visible: form.working
                        text: qsTr("Signing in…")
                    }
                }

                SheetButtons {
                    Layout.fillWidth: true
                    Layout.margins: 12
                    confirmTitle: qsTr("Sign In")
                    confirmEnabled: form.canSignIn
                    onCancelled: sheet.dismiss()
                    onConfirmed: form.signIn()
                }
            }
        }
    }
}
