import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// Add This Device: a pairing offer as a QR code, its check code and its link, while the person
// approves it on a device that is signed in; then who this computer is signed in as.
Item {
    id: sheet

    signal dismiss()

    readonly property PairThisDevice pairing: pairing

    implicitWidth: page.implicitWidth
    implicitHeight: page.implicitHeight

    PairThisDevice {
        id: pairing

        app: AccountEngine.app
        running: sheet.visible && pairing.signedInAs.length === 0
        onCloseRequested: sheet.dismiss()
    }

    JoinQuestionAlert {}

    Loader {
        id: page

        anchors.fill: parent
        sourceComponent: pairing.signedInAs.length > 0 ? result : offer
    }

    Component {
        id: result

        SheetChrome {
            title: qsTr("Add This Device")
            sheetWidth: 480
            minimumHeight: 320
            fillsHeight: true

            PairingDone {
                title: qsTr("Signed in as %1").arg(pairing.signedInAs)
                detail: qsTr("Your servers and API keys from your other devices are on their way.")
                onFinished: sheet.dismiss()
            }
        }
    }

    Component {
        id: offer

        SheetChrome {
            title: qsTr("Add This Device")
            sheetWidth: 480
            minimumHeight: 520
            fillsHeight: true

            ColumnLayout {
                spacing: 0

                ThemedForm {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    Item { Layout.preferredHeight: 2 }

                    FormSection {
                        footer: qsTr("No camera on the other device? Copy the link, and paste it there under Add Device.")

                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 8
                            Layout.bottomMargin: 8
                            spacing: 14

                            Item {
                                Layout.alignment: Qt.AlignHCenter
                                implicitWidth: 220
                                implicitHeight: 220

                                QRImage {
                                    id: qr

                                    objectName: "qr"
                                    anchors.fill: parent
                                    text: pairing.link
                                    visible: pairing.link.length > 0 && available
                                    Accessible.name: qsTr("QR code for adding this device")
                                }
                                BusyIndicator {
                                    objectName: "qrWaiting"
                                    anchors.centerIn: parent
                                    visible: !qr.visible
                                    running: visible
                                }
                            }

                            Label {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignHCenter
                                text: qsTr("On a device that's signed in: Settings → Account → Add Device, then scan this.")
                                wrapMode: Text.Wrap
                            }

                            ColumnLayout {
                                Layout.alignment: Qt.AlignHCenter
                                Layout.fillWidth: true
                                visible: pairing.link.length > 0
                                spacing: 2

                                Label {
                                    objectName: "checkCode"
                                    Layout.alignment: Qt.AlignHCenter
                                    text: pairing.checkCode
                                    textFormat: Text.PlainText
                                    font.family: Look.fixedFontFamily
                                    font.pixelSize: 22
                                    font.weight: Font.DemiBold
                                    Accessible.name: qsTr("Check code %1").arg(pairing.checkCode)
                                }
                                Label {
                                    Layout.fillWidth: true
                                    horizontalAlignment: Text.AlignHCenter
                                    text: qsTr("The other device shows these numbers before it adds this one. Check that they match.")
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 11
                                    color: Env.colors.secondaryText
                                }
                            }

                            CopyButton {
                                objectName: "copyLink"
                                Layout.alignment: Qt.AlignHCenter
                                visible: pairing.link.length > 0
                                title: qsTr("Copy Link")
                                text: pairing.link
                            }
                        }
                    }

                    FormSection {
                        ColumnLayout {
                            Layout.fillWidth: true
                            visible: pairing.problem.length > 0
                            spacing: 8

                            AccountNote {
                                objectName: "pairingProblem"
                                text: pairing.problem
                            }
                            Button {
                                objectName: "newCode"
                                text: qsTr("New Code")
                                icon.name: "view-refresh"
                                onClicked: pairing.newCode()
                            }
                        }
                        RowLayout {
                            objectName: "waiting"
                            visible: pairing.problem.length === 0
                            spacing: 10

                            BusyIndicator {
                                Layout.preferredWidth: 20
                                Layout.preferredHeight: 20
                                running: parent.visible
                            }
                            Label {
                                text: qsTr("Waiting for your other device…")
                                color: Env.colors.secondaryText
                            }
                        }
                    }
                }

                SheetButtons {
                    Layout.fillWidth: true
                    Layout.margins: 12
                    onCancelled: sheet.dismiss()
                }
            }
        }
    }
}
