import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// The recovery code sheet: makes a code (after account creation with the new password, else
// with the master password typed here) and shows it once. Only "I've Saved It" closes the code.
SheetChrome {
    id: sheet

    signal dismiss()

    property alias newAccountPassword: form.newAccountPassword
    readonly property RecoveryCodeForm form: form
    // The code page is up: Escape and clicks outside leave it on screen.
    readonly property bool closable: form.page !== "code"

    title: form.title
    sheetWidth: 500
    minimumHeight: 440
    fillsHeight: true
    initialFocus: passwordField.field

    ColumnLayout {
        spacing: 0

        RecoveryCodeForm {
            id: form

            app: AccountEngine.app
        }

        FileDialog {
            id: saveDialog

            fileMode: FileDialog.SaveFile
            nameFilters: [qsTr("PDF documents (*.pdf)")]
            selectedFile: "file:///" + RecoveryCodePrinter.suggestedName()
            onAccepted: RecoveryCodePrinter.save(form.code, form.email, selectedFile)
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

                // The welcome page, after account creation.
                FormSection {
                    visible: form.page === "welcome"

                    AccountNote {
                        objectName: "ready"
                        systemImage: "checkmark.circle.fill"
                        text: qsTr("Your account is ready.")
                        color: Env.colors.green
                    }
                }
                FormSection {
                    visible: form.page === "welcome"
                    footer: qsTr("You can make one later in Settings → Account.")

                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Make a recovery code now? If you forget your password and lose every device, it's the only way back in.")
                        wrapMode: Text.Wrap
                    }
                }

                // The make page, from the account page.
                FormSection {
                    visible: form.page === "make"

                    Label {
                        Layout.fillWidth: true
                        text: qsTr("If you forget your password and lose every device, your recovery code gets you back in.")
                        wrapMode: Text.Wrap
                    }
                    AccountNote {
                        objectName: "replacing"
                        visible: form.replacing.length > 0
                        text: form.replacing
                    }
                }
                FormSection {
                    visible: form.page === "make"
                    footer: qsTr("Vantle shows the code once and never keeps it.")

                    PasswordField {
                        id: passwordField

                        objectName: "password"
                        Layout.fillWidth: true
                        label: qsTr("Master password")
                        text: form.password
                        onEdited: text => form.password = text
                        field.onAccepted: form.make()
                    }
                }

                // The code page.
                FormSection {
                    visible: form.page === "code"
                    footer: qsTr("Write it down or save it, and keep it somewhere safe, away from your devices. Anyone with it and your email can get into your account. Vantle won't show it again.")

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 10
                        Layout.bottomMargin: 10
                        spacing: 18

                        RecoveryCodeText {
                            objectName: "code"
                            Layout.fillWidth: true
                            lines: form.codeLines
                            spoken: form.spokenCode
                            size: 24
                        }
                        RowLayout {
                            Layout.alignment: Qt.AlignHCenter
                            spacing: 12

                            CopyButton {
                                objectName: "copyCode"
                                title: qsTr("Copy")
                                text: form.code
                                sensitive: true
                            }
                            Button {
                                objectName: "saveCode"
                                text: qsTr("Save as PDF to Print…")
                                icon.name: "document-print"
                                onClicked: saveDialog.open()
                            }
                        }
                    }
                }

                AccountProblem {
                    text: form.problem
                }
            }

            AccountBusy {
                visible: form.working
                text: qsTr("Making your recovery code…")
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 12
            cancelTitle: form.page === "code" ? "" : form.page === "welcome" ? qsTr("Not Now") : qsTr("Cancel")
            cancelEnabled: form.page !== "code"
            confirmTitle: form.page === "code" ? qsTr("I've Saved It") : form.page === "welcome" ? qsTr("Make Recovery Code") : qsTr("Make Code")
            confirmEnabled: form.page === "code" || form.canMake
            onCancelled: sheet.dismiss()
            onConfirmed: form.page === "code" ? sheet.dismiss() : form.make()
        }
    }
}
