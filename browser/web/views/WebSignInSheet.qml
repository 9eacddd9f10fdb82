import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// The HTTP sign-in a page asks for, over its tab: who asks and for which realm, the user name
// (the saved one to start with) and the password (always empty to start with), and whether the
// keyring keeps them. Over plain http to another computer it warns that the password travels
// readable. "Sign In" needs a user name; the password may be empty.
TabSheet {
    id: frame

    property string place
    property string realm
    property bool failed: false
    property bool insecure: false
    property string savedUser
    signal signIn(string user, string password, bool remember)
    signal cancelled()

    objectName: "webSignIn"
    // Once the request's texts are all in (they change together with `shown`).
    onOpened: {
        user.text = savedUser
        password.text = ""
        keep.checked = true
        ;(user.text.length > 0 ? password : user).forceActiveFocus()
    }

    function confirm() {
        if (user.text.length > 0)
            frame.signIn(user.text, password.text, keep.checked)
    }

    SheetChrome {
        title: qsTr("Sign In")
        sheetWidth: 380
        minimumHeight: 300
        fillsHeight: true

        ColumnLayout {
            spacing: 0

            ThemedForm {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Item { Layout.preferredHeight: 2 }

                FormSection {
                    Label {
                        objectName: "webSignInPlace"
                        Layout.fillWidth: true
                        text: qsTr("%1 asks you to sign in.").arg(frame.place)
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "webSignInRealm"
                        Layout.fillWidth: true
                        visible: frame.realm.length > 0
                        text: frame.realm
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Env.colors.secondaryText
                    }
                    RowLayout {
                        objectName: "webSignInFailed"
                        Layout.fillWidth: true
                        visible: frame.failed
                        spacing: 6

                        Symbol {
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 1
                            name: "exclamationmark.triangle.fill"
                            size: 13
                            color: Env.colors.red
                        }
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("That user name and password didn't work. Try again.")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Env.colors.red
                        }
                    }
                    RowLayout {
                        objectName: "webSignInInsecure"
                        Layout.fillWidth: true
                        visible: frame.insecure
                        spacing: 6

                        Symbol {
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 1
                            name: "exclamationmark.triangle.fill"
                            size: 13
                            color: Env.colors.orange
                        }
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("This page isn't encrypted: anyone on the way can read the password.")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Env.colors.orange
                        }
                    }
                }

                FormSection {
                    footer: qsTr("Kept on this device only, and never given to an agent.")

                    TextField {
                        id: user

                        objectName: "webSignInUser"
                        Layout.fillWidth: true
                        placeholderText: qsTr("User name")
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        selectByMouse: true
                    }
                    TextField {
                        id: password

                        objectName: "webSignInPassword"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Password")
                        echoMode: TextInput.Password
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    }
                    ThemedSwitch {
                        id: keep

                        objectName: "webSignInKeep"
                        text: qsTr("Remember in Keyring")
                        checked: true
                    }
                }
            }

            SheetButtons {
                Layout.fillWidth: true
                Layout.margins: 12
                confirmTitle: qsTr("Sign In")
                confirmEnabled: user.text.length > 0
                cancelEnabled: frame.shown
                onCancelled: frame.cancelled()
                onConfirmed: frame.confirm()
            }
        }
    }
}
