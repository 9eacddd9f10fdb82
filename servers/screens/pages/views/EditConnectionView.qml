import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.ServerSetup
import Vantle.Sidebar
import Vantle.ServerPages

// The Edit Connection sheet: host, port, login user and relay. A change of how the server is
// reached shows the server's identity as fetched now, to compare on the server, and "It Matches"
// pins it.
SheetChrome {
    id: sheet

    property string serverID
    readonly property EditConnectionModel edit: EditConnectionModel {
        app: SidebarEngine.app
        serverId: sheet.serverID
        onDone: sheet.dismiss()
    }
    signal dismiss()

    objectName: "editConnectionSheet"
    title: qsTr("Edit Connection")
    sheetWidth: 500
    minimumHeight: 360

    ColumnLayout {
        spacing: 14

        // While the identity is fetched.
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            visible: edit.working
            spacing: 8

            BusyIndicator {
                implicitWidth: 18
                implicitHeight: 18
                running: parent.visible
            }
            Label {
                objectName: "checkingIdentity"
                text: qsTr("Checking the server's identity…")
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 4
            spacing: 14
            enabled: !edit.working

            FormSection {
                visible: edit.problem.length > 0

                ProblemLabel {
                    objectName: "editProblem"
                    warning: false
                    text: edit.problem
                }
            }

            FormSection {
                objectName: "newIdentity"
                visible: edit.identityShown
                header: qsTr("New server identity")
                footer: qsTr("Check that this matches the server before you save. Vantle pins it, and stops if it ever changes.")

                PageRow {
                    label: qsTr("Address")
                    value: edit.identityAddress
                }
                RowLayout {
                    Layout.fillWidth: true

                    Label {
                        text: qsTr("Fingerprint")
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    FingerprintText {
                        objectName: "identityFingerprint"
                        visible: edit.identityFingerprint.length > 0
                        fingerprint: edit.identityFingerprint
                        alignment: Qt.AlignRight
                    }
                }
                PageRow {
                    label: qsTr("Key type")
                    value: edit.identityKeyType
                }
            }

            FormSection {
                visible: edit.identityShown
                header: qsTr("Check it on the server")

                TextEdit {
                    objectName: "checkCommand"
                    Layout.fillWidth: true
                    text: edit.checkCommand
                    textFormat: Text.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.family: "monospace"
                    font.pixelSize: 12
                    color: Env.colors.text
                }
                CopyButton {
                    title: qsTr("Copy Command")
                    text: edit.checkCommand
                }
            }

            FormSection {
                objectName: "fields"
                visible: !edit.identityShown
                footer: edit.footer

                FormField {
                    objectName: "hostField"
                    Layout.fillWidth: true
                    labelWidth: 64
                    label: qsTr("Address")
                    prompt: "server.example.com"
                    text: edit.host
                    onEdited: text => edit.host = text
                }
                FormField {
                    objectName: "portField"
                    Layout.fillWidth: true
                    labelWidth: 64
                    label: qsTr("Port")
                    prompt: "22"
                    text: edit.port
                    onEdited: text => edit.port = text
                }
                FormField {
                    objectName: "userField"
                    Layout.fillWidth: true
                    labelWidth: 64
                    label: qsTr("User")
                    prompt: "deploy"
                    text: edit.user
                    onEdited: text => edit.user = text
                }
                RowLayout {
                    objectName: "reachThrough"
                    Layout.fillWidth: true
                    visible: edit.relays.length > 0

                    Label {
                        text: qsTr("Reach through")
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    ComboBox {
                        id: relays

                        readonly property var entries: [{id: "", name: qsTr("Directly")}, ...edit.relays]

                        objectName: "relayPicker"
                        model: entries.map(entry => entry.name)
                        currentIndex: Math.max(0, entries.findIndex(entry => entry.id === edit.via))
                        onActivated: index => edit.via = entries[index].id
                    }
                }
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            confirmTitle: edit.confirmTitle
            confirmEnabled: edit.canConfirm
            onCancelled: sheet.dismiss()
            onConfirmed: edit.confirm()
        }
    }
}
