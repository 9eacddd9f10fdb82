import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// Add Device: the new device's pasted link, then its name and the check code both devices show,
// then the approval; then what was added.
Item {
    id: sheet

    signal dismiss()

    readonly property AddDeviceForm form: form
    // A clicked link the sheet starts with: checked at once, as if pasted.
    property string startingLink

    function startWith(link) {
        if (link.length === 0 || form.page === "result" || form.working)
            return
        form.cancelConfirmation()
        form.link = link
        form.continueWithLink()
    }

    onStartingLinkChanged: startWith(startingLink)
    Component.onCompleted: startWith(startingLink)

    implicitWidth: page.implicitWidth
    implicitHeight: page.implicitHeight

    function takeFocus() {
        if (page.item && typeof page.item.takeFocus === "function")
            page.item.takeFocus()
    }

    AddDeviceForm {
        id: form

        app: AccountEngine.app
    }

    Loader {
        id: page

        anchors.fill: parent
        sourceComponent: form.page === "result" ? result : form.page === "confirm" ? confirm : entry
        onLoaded: Qt.callLater(sheet.takeFocus)
    }

    Component {
        id: result

        SheetChrome {
            title: qsTr("Add Device")
            sheetWidth: 480
            minimumHeight: 320
            fillsHeight: true

            PairingDone {
                title: form.doneTitle
                detail: qsTr("It signs in by itself, and your servers and API keys follow.")
                onFinished: sheet.dismiss()
            }
        }
    }

    Component {
        id: entry

        SheetChrome {
            title: qsTr("Add Device")
            sheetWidth: 480
            minimumHeight: 420
            fillsHeight: true
            initialFocus: linkField.field

            ColumnLayout {
                spacing: 0

                ThemedForm {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    Item { Layout.preferredHeight: 2 }

                    FormSection {
                        visible: !form.working
                        header: qsTr("Paste its link")
                        footer: qsTr("On the new device, choose Add This Device with a QR Code, then Copy Link.")

                        FormField {
                            id: linkField

                            objectName: "link"
                            Layout.fillWidth: true
                            label: qsTr("Link")
                            prompt: qsTr("vantle://pair/v1/…")
                            text: form.link
                            field.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhUrlCharactersOnly
                            onEdited: text => form.link = text
                            field.onAccepted: form.continueWithLink()
                        }
                        Button {
                            objectName: "continue"
                            text: qsTr("Continue")
                            enabled: form.canContinue
                            onClicked: form.continueWithLink()
                        }
                    }

                    AccountProblem {
                        text: form.problem
                    }
                }

                SheetButtons {
                    Layout.fillWidth: true
                    Layout.margins: 12
                    cancelEnabled: !form.working
                    onCancelled: sheet.dismiss()
                }
            }
        }
    }

    Component {
        id: confirm

        SheetChrome {
            title: qsTr("Add Device")
            sheetWidth: 480
            minimumHeight: 420
            fillsHeight: true

            ColumnLayout {
                spacing: 0

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    implicitHeight: fields.implicitHeight

                    ThemedForm {
                        id: fields

                        anchors.fill: parent
                        enabled: !form.working

                        Item { Layout.preferredHeight: 2 }

                        FormSection {
                            footer: qsTr("It gets your servers, keys and API keys. Adding it asks for your login password on this computer.")

                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.topMargin: 8
                                Layout.bottomMargin: 8
                                spacing: 12

                                Label {
                                    objectName: "headline"
                                    Layout.fillWidth: true
                                    horizontalAlignment: Text.AlignHCenter
                                    text: form.headline
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.weight: Font.DemiBold
                                }
                                Label {
                                    objectName: "checkCode"
                                    Layout.alignment: Qt.AlignHCenter
                                    text: form.checkCode
                                    textFormat: Text.PlainText
                                    font.family: Look.fixedFontFamily
                                    font.pixelSize: 28
                                    font.weight: Font.DemiBold
                                    Accessible.name: qsTr("Check code %1").arg(form.checkCode)
                                }
                                Label {
                                    Layout.fillWidth: true
                                    horizontalAlignment: Text.AlignHCenter
                                    text: qsTr("Check that the device you're adding shows the same numbers under its code. If they don't match, or you didn't start adding a device, cancel.")
                                    wrapMode: Text.Wrap
                                    color: Env.colors.secondaryText
                                }
                            }
                        }

                        AccountProblem {
                            text: form.problem
                        }
                    }

                    AccountBusy {
                        visible: form.working
                        text: qsTr("Adding…")
                    }
                }

                SheetButtons {
                    Layout.fillWidth: true
                    Layout.margins: 12
                    confirmTitle: qsTr("Add Device")
                    confirmEnabled: !form.working
                    onCancelled: form.cancelConfirmation()
                    onConfirmed: form.add()
                }
            }
        }
    }
}
