import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Web

// The HTTP sign-in a page asks for: user name and password, kept in the keyring when the person
// wants; over plain http to another computer it warns that the password travels readable.
Dialog {
    id: sheet

    property WebTab tab

    objectName: "webSignIn"
    modal: true
    visible: tab !== null && tab.signingIn
    title: qsTr("Sign In")
    standardButtons: Dialog.Ok | Dialog.Cancel
    onVisibleChanged: if (visible) { user.text = tab.signInSavedUser; password.text = ""; user.forceActiveFocus() }
    onAccepted: tab.answerSignIn(user.text, password.text, keep.checked)
    onRejected: tab.declineSignIn()

    ColumnLayout {
        spacing: 8

        Label {
            Layout.maximumWidth: 360
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: sheet.tab === null ? "" : sheet.tab.signInRealm.length > 0
                  ? qsTr("%1 asks you to sign in to “%2”.").arg(sheet.tab.signInPlace).arg(sheet.tab.signInRealm)
                  : qsTr("%1 asks you to sign in.").arg(sheet.tab.signInPlace)
        }
        Label {
            objectName: "webSignInFailed"
            visible: sheet.tab !== null && sheet.tab.signInFailed
            color: Env.colors.red
            text: qsTr("The user name or password was not accepted.")
        }
        Label {
            objectName: "webSignInInsecure"
            Layout.maximumWidth: 360
            visible: sheet.tab !== null && sheet.tab.signInInsecure
            wrapMode: Text.Wrap
            color: Env.colors.orange
            text: qsTr("This page isn't encrypted: the password travels readable to anyone on the way.")
        }
        TextField {
            id: user

            objectName: "webSignInUser"
            Layout.fillWidth: true
            placeholderText: qsTr("User name")
        }
        TextField {
            id: password

            objectName: "webSignInPassword"
            Layout.fillWidth: true
            placeholderText: qsTr("Password")
            echoMode: TextInput.Password
            onAccepted: sheet.accept()
        }
        CheckBox {
            id: keep

            objectName: "webSignInKeep"
            text: qsTr("Keep in the keyring")
            checked: true
        }
    }
}
