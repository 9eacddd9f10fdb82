import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.Sidebar
import Vantle.ServerPages
import Vantle.ServerSetup
import Vantle.Keys as Keys

// The Log In sheet of a saved server: the keys it takes, logging in with one of them or once with
// its password, then the offer to install a key so that this device needs no password next time.
SheetChrome {
    id: sheet

    property string serverID
    readonly property ServerLoginModel login: ServerLoginModel {
        app: SidebarEngine.app
        serverId: sheet.serverID
    }
    signal dismiss()

    objectName: "serverLoginSheet"
    title: qsTr("Log In")
    sheetWidth: 480
    minimumHeight: 420
    Component.onDestruction: login.closed()

    ColumnLayout {
        spacing: 14

        ImportKeySheet {
            importer: sheet.login
        }
        // A key only the person's other devices hold: its copy from one of them. Once it is
        // here, the check runs again and the key logs in.
        SheetPopup {
            readonly property bool wanted: sheet.login.copying.length > 0

            objectName: "keyCopySheet"
            width: contentItem.item ? contentItem.item.implicitWidth : 0
            height: contentItem.item ? contentItem.item.implicitHeight : 0
            onWantedChanged: wanted ? open() : close()
            onClosed: Qt.callLater(sheet.login.stopCopying)

            contentItem: Loader {
                active: sheet.login.copying.length > 0
                sourceComponent: Keys.ServerKeyCopySheet {
                    keyFingerprint: sheet.login.copying
                    onDismiss: sheet.login.stopCopying()
                    onCopied: sheet.login.check()
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 4
            spacing: 14
            enabled: !login.working

            FormSection {
                visible: login.problem.length > 0

                ProblemLabel {
                    objectName: "loginProblem"
                    warning: false
                    text: login.problem
                }
            }

            FormSection {
                visible: login.done.length > 0

                SymbolLabel {
                    objectName: "loginDone"
                    Layout.fillWidth: true
                    title: login.done
                    systemImage: "checkmark.circle.fill"
                    color: Env.colors.green
                }
            }

            // The key offer.
            FormSection {
                visible: login.offering

                SymbolLabel {
                    title: qsTr("Logged in with ") + login.loggedInWith
                    systemImage: "checkmark.circle.fill"
                    color: Env.colors.green
                }
            }
            FormSection {
                objectName: "keyOffer"
                visible: login.offering
                header: qsTr("Install a key so this device can log in without a password?")
                footer: login.offerFooter

                RowLayout {
                    Layout.fillWidth: true

                    Label {
                        text: qsTr("Key")
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    ComboBox {
                        objectName: "keyPicker"
                        model: login.keysHere.map(key => key.name)
                        currentIndex: login.keysHere.findIndex(key => key.fingerprint === login.chosenKey)
                        onActivated: index => login.chosenKey = login.keysHere[index].fingerprint
                    }
                }
                TextEdit {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: login.chosenLine
                    textFormat: Text.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: Look.fixedFontFamily
                    font.pixelSize: 11
                    color: Env.colors.text
                }
            }

            // The login choices.
            FormSection {
                visible: !login.offering && login.done.length === 0 && login.checkState === "checking"

                RowLayout {
                    BusyIndicator {
                        implicitWidth: 18
                        implicitHeight: 18
                        running: parent.visible
                    }
                    Label {
                        text: qsTr("Checking which keys the server takes…")
                    }
                }
            }
            FormSection {
                objectName: "usableKeys"
                visible: !login.offering && login.done.length === 0 && login.usable.length > 0
                header: qsTr("Keys it takes")

                Repeater {
                    model: login.usable

                    delegate: RowLayout {
                        id: usableRow

                        required property var modelData

                        Layout.fillWidth: true

                        Label {
                            Layout.fillWidth: true
                            text: usableRow.modelData.name
                            textFormat: Text.PlainText
                        }
                        Button {
                            objectName: "logInWithKey"
                            flat: true
                            text: qsTr("Log In")
                            onClicked: login.logInWithKey(usableRow.modelData.fingerprint)
                        }
                    }
                }
            }
            FormSection {
                visible: !login.offering && login.done.length === 0 && login.elsewhere.length > 0
                header: qsTr("Keys on your other devices")

                Repeater {
                    model: login.elsewhere

                    delegate: RowLayout {
                        id: elsewhereRow

                        required property var modelData

                        Layout.fillWidth: true

                        Label {
                            Layout.fillWidth: true
                            text: elsewhereRow.modelData.name
                            textFormat: Text.PlainText
                        }
                        Button {
                            objectName: "copyKey"
                            flat: true
                            text: qsTr("Copy…")
                            onClicked: login.copyKey(elsewhereRow.modelData.fingerprint)
                        }
                    }
                }
            }
            FormSection {
                visible: !login.offering && login.done.length === 0 && login.checkState !== "checking"

                Button {
                    objectName: "importKey"
                    flat: true
                    text: qsTr("Import a Key…")
                    onClicked: login.importing = true
                }
            }
            FormSection {
                visible: !login.offering && login.done.length === 0 && login.passwordShown

                Label {
                    Layout.fillWidth: true
                    text: login.passwordIntro
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
            }
            FormSection {
                objectName: "passwordPart"
                visible: !login.offering && login.done.length === 0 && login.passwordShown
                footer: login.savingOffered && login.save
                        ? qsTr("Saved in the desktop keyring on this computer, so Vantle can log in until this device's key is installed, and for setup.")
                        : ""

                RowLayout {
                    visible: login.usingSaved

                    SymbolLabel {
                        title: qsTr("Using the saved password")
                        systemImage: "key.fill"
                    }
                    Button {
                        flat: true
                        text: qsTr("Use a Different Password")
                        onClicked: login.useDifferentPassword()
                    }
                }
                TextField {
                    id: password

                    objectName: "loginPassword"
                    Layout.fillWidth: true
                    visible: !login.usingSaved
                    echoMode: TextInput.Password
                    placeholderText: login.passwordPrompt
                    onAccepted: login.logInWithPassword(text)
                }
                ThemedSwitch {
                    objectName: "savePassword"
                    visible: login.savingOffered
                    text: qsTr("Save password")
                    checked: login.save
                    onToggled: login.save = checked
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            visible: login.working

            BusyIndicator {
                implicitWidth: 18
                implicitHeight: 18
                running: parent.visible
            }
            Label {
                text: login.offering ? qsTr("Installing the key…") : qsTr("Logging in…")
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            cancelTitle: login.done.length > 0 ? qsTr("Done") : (login.offering ? qsTr("Skip") : qsTr("Cancel"))
            confirmTitle: login.done.length > 0 ? ""
                        : login.offering ? qsTr("Install Key")
                        : (login.checkState === "done" && login.usable.length === 0 && !login.passwordShown ? qsTr("Check Again") : qsTr("Log In"))
            confirmEnabled: !login.working && (login.offering ? login.chosenKey.length > 0
                            : login.checkState !== "checking" && (login.usable.length > 0 || login.usingSaved || password.text.length > 0
                                                                  || !login.passwordShown))
            onCancelled: login.offering ? login.skip() : sheet.dismiss()
            onConfirmed: login.offering ? login.installKey() : login.logIn(password.text)
        }
    }
}
