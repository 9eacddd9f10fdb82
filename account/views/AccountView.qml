import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// Settings → Account: the account service this computer uses, what its account is doing, and
// every account action, each in a sheet over the page.
Item {
    id: view

    readonly property AccountPage page: page

    implicitWidth: 520
    implicitHeight: 560

    AccountPage {
        id: page

        app: AccountEngine.app
    }

    AccountSettings {
        id: service
    }

    ThemedForm {
        id: form

        anchors.fill: parent

        Item { Layout.preferredHeight: 8 }

        // Development builds only: reset this computer.
        DeviceResetSection {
            objectName: "resetSection"
        }

        // The service this computer's account lives on.
        FormSection {
            header: qsTr("Account Service")
            footer: service.problem.length > 0 || service.savedAddress.length === 0 ? ""
                    : qsTr("The address of your own vantle-service, with the pin of its certificate (vantle-service show-pin prints it).")

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                TextField {
                    objectName: "serviceAddress"
                    Layout.fillWidth: true
                    placeholderText: qsTr("https://host:8443#sha256:…")
                    text: service.address
                    onTextEdited: service.address = text
                    onAccepted: service.save()
                    // Return saves the address, before a sheet's own default button can take it.
                    Keys.onShortcutOverride: (event) => event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                }
                Button {
                    objectName: "saveServiceAddress"
                    text: qsTr("Save")
                    enabled: service.canSave
                    onClicked: service.save()
                }
            }
            AccountNote {
                objectName: "serviceAddressProblem"
                visible: service.problem.length > 0
                text: service.problem
                color: Env.colors.red
            }
            Label {
                objectName: "accountStatus"
                Layout.fillWidth: true
                visible: service.savedAddress.length === 0
                text: service.status
                wrapMode: Text.Wrap
                color: Env.colors.secondaryText
            }
            Label {
                objectName: "pushStatus"
                Layout.fillWidth: true
                visible: service.pushStatus.length > 0
                text: service.pushStatus
                wrapMode: Text.Wrap
                color: service.receivesPushes ? Env.colors.secondaryText : Env.colors.orange
            }
        }

        // --- signed out
        Loader {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            active: !page.signedIn && page.removedNotice.length > 0
            visible: active
            sourceComponent: RemovedNoticeSection {
                notice: page.removedNotice
                owner: page
            }
        }

        FormSection {
            objectName: "signedOut"
            // Without a service there is no account to join.
            visible: !page.signedIn && service.savedAddress.length > 0
            footer: page.problem

            Label {
                Layout.fillWidth: true
                text: qsTr("Sign in to have the same servers and API keys on all your devices. They're end-to-end encrypted: %1 can't read them.").arg(page.domain)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "createAccount"
                text: qsTr("Create Account…")
                icon.name: "list-add-user"
                onClicked: page.sheet = "create"
            }
            Button {
                objectName: "signIn"
                text: qsTr("Sign In…")
                icon.name: "user-identity"
                onClicked: page.sheet = "signIn"
            }
            Button {
                objectName: "pairThisDevice"
                text: qsTr("Add This Device with a QR Code…")
                onClicked: page.sheet = "pairThisDevice"
            }
        }

        // --- signed in
        FormSection {
            objectName: "accountSection"
            visible: page.signedIn
            header: qsTr("Account")
            footer: qsTr("Your servers and API keys sync between your devices, end-to-end encrypted: %1 can't read them. Each device keeps its own SSH key.").arg(page.domain)

            RowLayout {
                Layout.fillWidth: true

                Label {
                    text: qsTr("Email")
                }
                Item { Layout.fillWidth: true }
                ColumnLayout {
                    spacing: 2

                    Label {
                        objectName: "email"
                        Layout.alignment: Qt.AlignRight
                        text: page.email
                        textFormat: Text.PlainText
                    }
                    Label {
                        objectName: "notConfirmed"
                        Layout.alignment: Qt.AlignRight
                        visible: page.unconfirmed
                        text: qsTr("Not confirmed")
                        font.pixelSize: 11
                        color: Env.colors.orange
                    }
                }
            }
            ColumnLayout {
                objectName: "resendGroup"
                Layout.fillWidth: true
                visible: page.unconfirmed
                spacing: 6

                Label {
                    Layout.fillWidth: true
                    text: qsTr("Vantle can't email you receipts or sign-in links until it is.")
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Env.colors.secondaryText
                }
                Button {
                    objectName: "resendLink"
                    text: page.resending ? qsTr("Sending…") : qsTr("Resend Link")
                    icon.name: "mail-send"
                    enabled: !page.resending
                    onClicked: page.resendLink()
                }
                Label {
                    objectName: "resent"
                    Layout.fillWidth: true
                    visible: page.resent.length > 0
                    text: page.resent
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Env.colors.secondaryText
                }
            }
            RowLayout {
                Layout.fillWidth: true

                Label {
                    text: qsTr("Last synced")
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "lastSynced"
                    text: page.lastSynced
                    color: Env.colors.secondaryText
                }
            }
            AccountNote {
                objectName: "syncProblem"
                visible: page.problem.length > 0
                text: page.problem
            }
            Button {
                objectName: "syncNow"
                text: page.needsUnlock ? qsTr("Unlock with Master Password…") : qsTr("Sync Now")
                icon.name: page.needsUnlock ? "unlock" : "view-refresh"
                onClicked: page.needsUnlock ? page.sheet = "unlock" : page.syncNow()
            }
        }

        DeviceListSection {
            objectName: "devicesSection"
            visible: page.signedIn
            onRemoveDevice: deviceID => page.remove(deviceID)
            onAddDevice: page.sheet = "addDevice"
        }

        FormSection {
            objectName: "passwordSection"
            visible: page.signedIn
            header: qsTr("Master Password")
            footer: page.passwordChanged ? qsTr("Password changed. Your other devices stay signed in.") : ""

            Button {
                objectName: "changePassword"
                text: qsTr("Change Password…")
                onClicked: page.sheet = "changePassword"
            }
        }

        FormSection {
            objectName: "recoverySection"
            visible: page.signedIn
            header: qsTr("Recovery Code")
            footer: page.recoveryFooter

            AccountNote {
                objectName: "noRecoveryCode"
                visible: !page.hasRecoveryCode
                systemImage: "exclamationmark.shield"
                text: qsTr("You don't have a recovery code yet.")
            }
            RowLayout {
                Layout.fillWidth: true
                visible: page.hasRecoveryCode

                Label {
                    text: qsTr("Made")
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "recoveryCodeMade"
                    text: page.recoveryCodeMade
                    textFormat: Text.PlainText
                    color: Env.colors.secondaryText
                }
            }
            Button {
                objectName: "makeRecoveryCode"
                text: page.hasRecoveryCode ? qsTr("Make a New Recovery Code…") : qsTr("Make Recovery Code…")
                onClicked: page.sheet = "recoveryCode"
            }
        }

        FormSection {
            visible: page.signedIn
            footer: qsTr("Removes your account and everything synced to it from %1, for good.").arg(page.domain)

            Button {
                objectName: "deleteAccount"
                text: qsTr("Delete Account…")
                palette.buttonText: Env.colors.red
                onClicked: page.sheet = "deleteAccount"
            }
        }

        FormSection {
            visible: page.signedIn

            Button {
                objectName: "signOut"
                text: qsTr("Sign Out…")
                palette.buttonText: Env.colors.red
                onClicked: signOutQuestion.open()
            }
        }

        Item { Layout.preferredHeight: 8 }
    }

    // The page's sheets, one at a time.
    SheetPopup {
        id: accountSheet

        readonly property bool wanted: page.sheet.length > 0

        objectName: "accountSheet"
        onWantedChanged: wanted ? open() : close()
        closePolicy: sheetContent.item && sheetContent.item.closable === false ? Popup.NoAutoClose : Popup.CloseOnEscape
        onClosed: page.closeSheet()

        contentItem: Loader {
            id: sheetContent

            objectName: "accountSheetContent"
            active: page.sheet.length > 0
            sourceComponent: {
                switch (page.sheet) {
                case "create": return createSheet
                case "signIn": return signInSheet
                case "pairThisDevice": return pairSheet
                case "addDevice": return addDeviceSheet
                case "changePassword": return changePasswordSheet
                case "recoveryCode": return recoveryCodeSheet
                case "deleteAccount": return deleteSheet
                case "unlock": return unlockSheet
                }
                return null
            }
        }
    }

    Component {
        id: createSheet
        CreateAccountView { onDismiss: page.closeSheet() }
    }
    Component {
        id: signInSheet
        SignInView { onDismiss: page.closeSheet() }
    }
    Component {
        id: pairSheet
        PairThisDeviceView { onDismiss: page.closeSheet() }
    }
    Component {
        id: addDeviceSheet
        AddDeviceView {
            startingLink: view.page.handedLink
            onDismiss: view.page.closeSheet()
        }
    }
    Component {
        id: changePasswordSheet
        ChangePasswordView {
            page: view.page
            onDismiss: view.page.closeSheet()
        }
    }
    Component {
        id: recoveryCodeSheet
        RecoveryCodeView { onDismiss: page.closeSheet() }
    }
    Component {
        id: deleteSheet
        DeleteAccountView { onDismiss: page.closeSheet() }
    }
    Component {
        id: unlockSheet
        UnlockAccountView { onDismiss: page.closeSheet() }
    }

    // The removal of one device, a sheet of its own; the change-password sheet may follow it.
    SheetPopup {
        id: removalSheet

        readonly property bool wanted: page.removingID.length > 0

        objectName: "removalSheet"
        onWantedChanged: wanted ? open() : close()
        onClosed: page.removalClosed()

        contentItem: Loader {
            active: page.removingID.length > 0
            sourceComponent: RemoveDeviceView {
                page: view.page
                onDismiss: removalSheet.close()
            }
        }
    }

    AppDialog {
        id: signOutQuestion

        objectName: "signOutQuestion"

        ColumnLayout {
            spacing: 12

            Label {
                objectName: "signOutTitle"
                Layout.preferredWidth: 340
                text: page.signOutTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.bold: true
            }
            Label {
                objectName: "signOutMessage"
                Layout.preferredWidth: 340
                text: page.signOutMessage
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8

                Button {
                    text: qsTr("Cancel")
                    onClicked: signOutQuestion.close()
                }
                ThemedPrimaryButton {
                    objectName: "confirmSignOut"
                    text: qsTr("Sign Out")
                    destructive: true
                    onClicked: {
                        signOutQuestion.close()
                        page.signOut()
                    }
                }
            }
        }
    }
}
