import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// Change Password: the current master password and the new one typed twice. The account page
// learns of a change that went through, even after this sheet has closed.
SheetChrome {
    id: sheet

    signal dismiss()

    property alias page: form.page
    readonly property ChangePasswordForm form: form

    title: qsTr("Change Password")
    sheetWidth: 460
    minimumHeight: 380
    fillsHeight: true
    initialFocus: currentField.field

    ColumnLayout {
        spacing: 0

        ChangePasswordForm {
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
                    PasswordField {
                        id: currentField

                        objectName: "current"
                        Layout.fillWidth: true
                        label: qsTr("Current password")
                        text: form.current
                        onEdited: text => form.current = text
                    }
                }

                FormSection {
                    objectName: "passwordSection"
                    footer: form.passwordFooter

                    PasswordField {
                        objectName: "password"
                        Layout.fillWidth: true
                        label: qsTr("New password")
                        labelWidth: 140
                        text: form.password
                        onEdited: text => form.password = text
                    }
                    PasswordField {
                        objectName: "again"
                        Layout.fillWidth: true
                        label: qsTr("New password again")
                        labelWidth: 140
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
                text: qsTr("Changing your password…")
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 12
            confirmTitle: qsTr("Change")
            confirmEnabled: form.canChange
            onCancelled: sheet.dismiss()
            onConfirmed: form.change()
        }
    }
}
