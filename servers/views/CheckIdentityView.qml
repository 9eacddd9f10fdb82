import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers

// The sheet shown when a server's SSH host identity changed: the pinned and the presented
// fingerprints, the command that prints the key's fingerprint on the server, and trusting the new
// identity once the user confirms it.
SheetChrome {
    id: sheet

    property alias serverID: checkObject.serverID
    signal dismiss()

    title: qsTr("Check Its Identity")
    sheetWidth: 520
    minimumHeight: 440
    fillsHeight: true

    readonly property IdentityCheck check: IdentityCheck {
        id: checkObject

        onTrusted: sheet.dismiss()
    }

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true
            enabled: !check.working

            FormSection {
                NoticeLabel {
                    objectName: "warning"
                    Layout.fillWidth: true
                    systemImage: "exclamationmark.shield.fill"
                    color: "orange"
                    title: qsTr("If nobody rebuilt or reinstalled %1, a changed identity can mean someone is intercepting the connection. Trust the new one only once you've checked it on the server itself.").arg(check.name)
                }
            }

            FormSection {
                header: qsTr("%1's identity").arg(check.name)
                footer: check.fetched && check.matches ? qsTr("It matches the pinned identity again: nothing to trust.") : ""

                RowLayout {
                    Layout.fillWidth: true

                    Label {
                        text: qsTr("Was")
                    }

                    Label {
                        objectName: "pinned"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignRight
                        text: check.pinned
                        textFormat: Text.PlainText
                        font.family: Look.fixedFontFamily
                        elide: Text.ElideMiddle
                    }
                }

                RowLayout {
                    Layout.fillWidth: true

                    Label {
                        text: qsTr("Now")
                    }

                    Label {
                        objectName: "presented"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignRight
                        visible: check.fetched
                        text: check.presented
                        textFormat: Text.PlainText
                        font.family: Look.fixedFontFamily
                        elide: Text.ElideMiddle
                    }

                    BusyIndicator {
                        objectName: "fetching"
                        Layout.alignment: Qt.AlignRight
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                        visible: !check.fetched && check.problem.length === 0
                        running: visible
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    visible: check.fetched

                    Label {
                        text: qsTr("Key type")
                    }

                    Label {
                        objectName: "keyType"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignRight
                        text: check.keyType
                        textFormat: Text.PlainText
                    }
                }
            }

            FormSection {
                objectName: "checkSection"
                visible: check.fetched && !check.matches
                header: qsTr("Check it on the server")
                footer: qsTr("Run this on the server itself, for example in its web console or an SSH session you already trust. The SHA256 value it prints should match Now.")

                TextEdit {
                    objectName: "command"
                    Layout.fillWidth: true
                    text: check.command
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    font.family: Look.fixedFontFamily
                    font.pixelSize: 11
                    color: Env.colors.text
                    wrapMode: TextEdit.WrapAnywhere
                }

                CopyButton {
                    objectName: "copyCommand"
                    title: qsTr("Copy Command")
                    text: check.command
                }
            }

            FormSection {
                objectName: "problemSection"
                visible: check.problem.length > 0

                NoticeLabel {
                    objectName: "problem"
                    Layout.fillWidth: true
                    systemImage: "exclamationmark.triangle.fill"
                    color: "orange"
                    title: check.problem
                }
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            confirmTitle: qsTr("It Matches")
            confirmEnabled: check.canTrust
            onCancelled: sheet.dismiss()
            onConfirmed: confirm.open()
        }

        // A popup, not laid out in the column.
        AppDialog {
            id: confirm

            objectName: "trustDialog"
            anchors.centerIn: parent
            modal: true
            title: qsTr("Trust %1's new identity?").arg(check.name)

            Label {
                width: 320
                text: qsTr("Vantle pins it in place of the old one and connects. Its chats, keys and access stay as they are.")
                wrapMode: Text.Wrap
            }

            footer: DialogButtonBox {
                Button {
                    objectName: "trustButton"
                    text: qsTr("Trust the New Identity")
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                    onClicked: {
                        confirm.close()
                        check.trust()
                    }
                }

                Button {
                    text: qsTr("Cancel")
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                    onClicked: confirm.close()
                }
            }
        }
    }
}
