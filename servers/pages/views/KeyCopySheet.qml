import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerPages

// A key the server takes whose private half is only on the person's other devices: where it is,
// and how to bring it here. Private keys stay in each device's keyring, so the way here is an
// import on this device; the sheet closes by itself once the key is held here.
Popup {
    id: copySheet

    required property ServerLoginModel login

    objectName: "keyCopySheet"
    anchors.centerIn: Overlay.overlay
    modal: true
    padding: 0
    visible: login.copying.length > 0
    onClosed: login.stopCopying()

    contentItem: SheetChrome {
        title: qsTr("Copy a Key")
        sheetWidth: 420
        minimumHeight: 200

        ColumnLayout {
            spacing: 10

            FormSection {
                Layout.margins: 12

                SymbolLabel {
                    objectName: "copyKeyName"
                    Layout.fillWidth: true
                    title: copySheet.login.copyingName
                    systemImage: "key.fill"
                }
                Label {
                    objectName: "copyKeyHolders"
                    Layout.fillWidth: true
                    text: copySheet.login.copyingHolders.length > 0
                          ? qsTr("Its private key is on ") + copySheet.login.copyingHolders + "."
                          : qsTr("Its private key is on another of your devices.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("To log in with it here, import its private key on this device. It goes into this device's keyring and stays there.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Env.colors.secondaryText
                }
            }

            RowLayout {
                Layout.margins: 12
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "closeCopy"
                    text: qsTr("Close")
                    onClicked: copySheet.close()
                }
                ThemedPrimaryButton {
                    objectName: "importCopiedKey"
                    text: qsTr("Import…")
                    onClicked: copySheet.login.importing = true
                }
            }
        }
    }
}
