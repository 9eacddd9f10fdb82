import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// Settings → Account: the address of the person's own vantle-service, and what account sync does.
Item {
    id: page

    // A device's "Remove…" and "Add Device…": the page's sheets take them.
    signal removeDevice(string deviceID)
    signal addDevice()

    AccountSettings {
        id: account
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 10

        DeviceResetSection {
            objectName: "resetSection"
            Layout.leftMargin: 0
            Layout.rightMargin: 0
        }

        Label {
            text: qsTr("Account Service")
            font.bold: true
        }

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Env.colors.secondaryText
            text: qsTr("The address of your own vantle-service, with the pin of its certificate, like https://host:8443#sha256:…")
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            TextField {
                objectName: "serviceAddress"
                Layout.fillWidth: true
                placeholderText: qsTr("https://host:8443#sha256:…")
                text: account.address
                onTextEdited: account.address = text
                onAccepted: account.save()
            }

            Button {
                objectName: "saveServiceAddress"
                text: qsTr("Save")
                enabled: account.canSave
                onClicked: account.save()
            }
        }

        Label {
            objectName: "serviceAddressProblem"
            Layout.fillWidth: true
            visible: text.length > 0
            text: account.problem
            wrapMode: Text.Wrap
            color: Env.colors.red
        }

        Label {
            objectName: "accountStatus"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: account.status
        }

        DeviceListSection {
            objectName: "devices"
            Layout.leftMargin: 0
            Layout.rightMargin: 0
            visible: model.rows.length > 0
            onRemoveDevice: deviceID => page.removeDevice(deviceID)
            onAddDevice: page.addDevice()
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
