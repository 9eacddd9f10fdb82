import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.Sidebar
import Vantle.ServerPages

// The Settings page about server passwords: what follows a password login, whether passwords
// are saved at all, and the servers that have one saved.
ScrollView {
    id: view

    objectName: "passwordsView"
    contentWidth: availableWidth

    PasswordsSettingsModel {
        id: passwords

        app: SidebarEngine.app
    }

    // Laid out once the page has its width: wrapped texts first measured at no width would keep
    // that height.
    Loader {
        x: 16
        width: Math.max(0, view.availableWidth - 32)
        active: view.availableWidth > 32
        sourceComponent: ColumnLayout {
            spacing: 18

            Item {
                implicitHeight: 4
            }

            FormSection {
                footer: qsTr("Whether Vantle offers to install a key once you've logged in to a server with its password, so the next login needs none.")

                RowLayout {
                    Layout.fillWidth: true

                    Label {
                        Layout.fillWidth: true
                        text: qsTr("After logging in with a password")
                    }
                    ComboBox {
                        objectName: "afterLogin"
                        implicitContentWidthPolicy: ComboBox.WidestText
                        model: passwords.afterLoginChoices
                        currentIndex: passwords.afterLogin
                        onActivated: index => passwords.afterLogin = index
                    }
                }
            }

            FormSection {
                footer: qsTr("A password you type for a server is saved in the desktop keyring on this computer, so Vantle can log in until this device's key is installed, and for setup. Showing or copying one asks for your login password.")

                ThemedSwitch {
                    objectName: "savePasswords"
                    Layout.fillWidth: true
                    text: qsTr("Save server passwords")
                    checked: passwords.enabled
                    onToggled: {
                        const wanted = checked
                        checked = Qt.binding(() => passwords.enabled)
                        if (passwords.setEnabled(wanted))
                            turnOff.open()
                    }
                }
            }

            FormSection {
                objectName: "savedSection"
                visible: passwords.saved.length > 0
                header: qsTr("Saved")

                Repeater {
                    model: passwords.saved

                    delegate: RowLayout {
                        id: row

                        required property var modelData
                        required property int index

                        objectName: "savedRow" + index
                        Layout.fillWidth: true

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            Label {
                                text: row.modelData.name
                                textFormat: Text.PlainText
                            }
                            Label {
                                text: row.modelData.address
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: Env.colors.secondaryText
                            }
                        }
                        Button {
                            objectName: "forget"
                            flat: true
                            text: qsTr("Forget…")
                            palette.buttonText: Look.destructiveColor
                            onClicked: {
                                forgetting.serverID = row.modelData.id
                                forgetting.open()
                            }
                        }
                    }
                }
            }

            FormSection {
                visible: passwords.problem.length > 0

                ProblemLabel {
                    objectName: "passwordsProblem"
                    text: passwords.problem
                }
            }
        }
    }

    AppDialog {
        id: turnOff

        objectName: "turnOffDialog"
        title: passwords.turnOffTitle
        standardButtons: Dialog.Cancel
        anchors.centerIn: Overlay.overlay

        ColumnLayout {
            spacing: 12

            Label {
                Layout.maximumWidth: 340
                text: qsTr("They're forgotten on all your devices, and none are saved from now on. A device whose own key isn't installed on a server asks for its password again.")
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "turnOffConfirm"
                Layout.alignment: Qt.AlignRight
                text: qsTr("Turn Off and Forget")
                palette.buttonText: Look.destructiveColor
                onClicked: {
                    turnOff.close()
                    passwords.turnOff()
                }
            }
        }
    }

    AppDialog {
        id: forgetting

        property string serverID

        objectName: "forgetDialog"
        title: passwords.forgetTitle(serverID)
        standardButtons: Dialog.Cancel
        anchors.centerIn: Overlay.overlay

        ColumnLayout {
            spacing: 12

            Label {
                text: qsTr("It's forgotten on all your devices.")
            }
            Button {
                objectName: "forgetConfirm"
                Layout.alignment: Qt.AlignRight
                text: qsTr("Forget")
                palette.buttonText: Look.destructiveColor
                onClicked: {
                    forgetting.close()
                    passwords.forget(forgetting.serverID)
                }
            }
        }
    }
}
