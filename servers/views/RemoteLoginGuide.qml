import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers

// Guides the user through turning on a Mac's Remote Login while it keeps trying the target every
// two seconds, and hands the target's identity back one second after it answers.
SheetChrome {
    id: guide

    property alias target: checkObject.target
    property alias user: checkObject.user
    property alias isThisMac: checkObject.isThisMac
    property alias port: checkObject.port
    property alias viaServerID: checkObject.viaServerID
    signal dismiss()
    signal ready(string hostKey, string fingerprint, string keyType)

    title: check.title
    sheetWidth: 560
    minimumHeight: 560
    fillsHeight: true

    readonly property RemoteLoginCheck check: RemoteLoginCheck {
        id: checkObject

        onReadyWith: (hostKey, fingerprint, keyType) => guide.ready(hostKey, fingerprint, keyType)
    }

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true

            FormSection {
                Label {
                    objectName: "introduction"
                    Layout.fillWidth: true
                    text: check.introduction
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
            }

            // This computer (a Linux one): its own SSH server.
            FormSection {
                objectName: "linuxSteps"
                visible: check.showsLinuxSteps
                header: check.stepsHeader

                GuideStep {
                    number: 1
                    title: qsTr("Install it, in a terminal (Debian and Ubuntu):")

                    CommandLine { text: "sudo apt install openssh-server" }
                }

                GuideStep {
                    number: 2
                    title: qsTr("Start it, now and at every start of this computer:")

                    CommandLine { text: "sudo systemctl enable --now ssh" }
                }
            }

            FormSection {
                objectName: "macSteps"
                visible: !check.showsLinuxSteps
                header: check.stepsHeader

                GuideStep {
                    number: 1
                    title: qsTr("Open System Settings, then General → Sharing.")
                }

                GuideStep {
                    number: 2
                    title: qsTr("Turn on Remote Login.")

                    SharingRowMock {
                        title: qsTr("Remote Login")
                        showsInfo: true
                    }
                }

                GuideStep {
                    number: 3
                    title: qsTr("Click ⓘ next to Remote Login, then check two things:")

                    Label {
                        objectName: "accessText"
                        Layout.fillWidth: true
                        text: check.accessText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                    }

                    SharingRowMock {
                        title: qsTr("Allow full disk access for remote users")
                    }

                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Recommended, so agents and Vantle can open Desktop, Documents and Downloads. macOS blocks those over SSH otherwise.")
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: Env.colors.secondaryText
                    }
                }
            }

            FormSection {
                footer: check.footer

                RowLayout {
                    objectName: "waiting"
                    visible: !check.answered
                    spacing: 10

                    BusyIndicator {
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                        running: parent.visible
                    }

                    Label {
                        text: qsTr("Waiting for %1 to answer…").arg(check.target)
                        textFormat: Text.PlainText
                        color: Env.colors.secondaryText
                    }
                }

                NoticeLabel {
                    objectName: "answered"
                    visible: check.answered
                    systemImage: "checkmark.circle.fill"
                    title: check.answeredText
                    color: "#28a745"
                }
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            onCancelled: {
                check.stop()
                guide.dismiss()
            }
        }
    }

    // A command to type, as it is typed: fixed-width and selectable.
    component CommandLine: TextEdit {
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        font.family: Look.fixedFontFamily
        font.pixelSize: 12
        color: Env.colors.text
        selectionColor: Env.colors.accent
        wrapMode: TextEdit.WrapAnywhere
    }
}
