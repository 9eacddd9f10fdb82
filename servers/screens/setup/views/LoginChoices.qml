import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerSetup
import Vantle.ServerAccess

// The login step's choices: while the check runs, that it runs; then each of the user's keys that
// works here with "Log In", keys held on other devices, the password part where the server takes
// a password, or, where it takes only keys and none of them works, how to get a key onto it.
ColumnLayout {
    id: choices

    required property AddServerModel wizard
    // The password part.
    default property alias password: passwordPart.data

    Layout.fillWidth: true
    spacing: 12

    FormSection {
        visible: choices.wizard.login.loginStateName === "checking"

        RowLayout {
            objectName: "checkingKeys"
            spacing: 8
            BusyIndicator {
                implicitWidth: 18
                implicitHeight: 18
                running: parent.visible
            }
            Label {
                text: qsTr("Checking which of your keys work…")
                textFormat: Text.PlainText
                color: Env.colors.secondaryText
            }
        }
    }

    FormSection {
        header: qsTr("Your keys that work here")
        visible: choices.wizard.login.usableKeys.length > 0

        Repeater {
            model: choices.wizard.login.usableKeys

            delegate: RowLayout {
                id: usable

                required property var modelData

                Layout.fillWidth: true
                SymbolLabel {
                    Layout.fillWidth: true
                    title: usable.modelData.name
                    systemImage: "key.fill"
                    color: Env.colors.text
                }
                Button {
                    objectName: "logInWithKey"
                    text: qsTr("Log In")
                    onClicked: choices.wizard.logInWith(usable.modelData.fingerprint)
                }
            }
        }
    }

    FormSection {
        header: qsTr("Your keys on other devices")
        footer: qsTr("The server takes these keys, but their private halves are on your other devices.")
        visible: choices.wizard.login.elsewhereKeys.length > 0

        Repeater {
            model: choices.wizard.login.elsewhereKeys

            delegate: SymbolLabel {
                required property var modelData

                title: modelData.name
                systemImage: "key"
                color: Env.colors.secondaryText
            }
        }
        Button {
            flat: true
            text: qsTr("Import a Key…")
            onClicked: choices.wizard.login.importing = true
        }
    }

    FormSection {
        visible: choices.wizard.login.onlyKeys

        Label {
            objectName: "onlyKeys"
            Layout.fillWidth: true
            text: choices.wizard.login.onlyKeysText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        RowLayout {
            spacing: 12
            Button {
                flat: true
                text: qsTr("Import a Key…")
                onClicked: choices.wizard.login.importing = true
            }
            CopyButton {
                title: qsTr("Copy This Device's Key")
                text: choices.wizard.deviceKey.deviceKeyLine
            }
            Button {
                flat: true
                text: qsTr("Check Again")
                onClicked: choices.wizard.checkAgain()
            }
        }
    }

    ColumnLayout {
        id: passwordPart

        Layout.fillWidth: true
        spacing: 12
        visible: choices.wizard.login.showsPassword
    }
}
