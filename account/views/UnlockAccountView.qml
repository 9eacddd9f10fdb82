import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// The master-password prompt after the account's key changed on another device. "Later" closes
// it; a successful unlock closes it by itself.
SheetChrome {
    id: sheet

    signal dismiss()

    readonly property UnlockAccount unlock: prompts.unlock

    title: qsTr("Unlock Your Account")
    sheetWidth: 440
    minimumHeight: 260
    initialFocus: passwordField

    ColumnLayout {
        spacing: 10

        AccountPrompts {
            id: prompts
        }

        Connections {
            target: sheet.unlock
            function onUnlocked() { sheet.dismiss() }
        }

        // The form, and over it while the unlock runs (until its first sync has ended) a spinner
        // with "Unlocking…".
        Item {
            Layout.fillWidth: true
            implicitHeight: fields.implicitHeight

            ColumnLayout {
                id: fields

                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 10
                enabled: sheet.unlock !== null && !sheet.unlock.working

                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    text: qsTr("A device was removed from your account, so its encryption key changed. Enter your master password to continue.")
                    wrapMode: Text.Wrap
                }

                TextField {
                    id: passwordField

                    objectName: "masterPassword"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    echoMode: TextInput.Password
                    placeholderText: qsTr("Master password")
                    text: sheet.unlock ? sheet.unlock.password : ""
                    onTextEdited: sheet.unlock.password = text
                    onAccepted: sheet.unlock.unlock()
                }

                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    text: qsTr("Until then, changes on this device wait here and nothing new arrives.")
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Env.colors.secondaryText
                }

                Label {
                    objectName: "unlockProblem"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    visible: text.length > 0
                    text: sheet.unlock ? sheet.unlock.problem : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Env.colors.red
                }
            }

            AccountBusy {
                visible: sheet.unlock !== null && sheet.unlock.working
                text: qsTr("Unlocking…")
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            cancelTitle: qsTr("Later")
            confirmTitle: qsTr("Unlock")
            confirmEnabled: sheet.unlock !== null && sheet.unlock.canUnlock
            onCancelled: sheet.dismiss()
            onConfirmed: sheet.unlock.unlock()
        }
    }
}
