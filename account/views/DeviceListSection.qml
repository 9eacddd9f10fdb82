import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// The account's devices: one row per device (its platform's symbol, name, when it was last seen
// and added; "This device" or "Remove…"), then "Add Device…". The page opens the sheets.
FormSection {
    id: section

    readonly property alias model: devices

    signal removeDevice(string deviceID)
    signal addDevice()

    header: qsTr("Devices")

    DeviceListModel {
        id: devices

        onRemoveDevice: deviceID => section.removeDevice(deviceID)
        onAddDevice: section.addDevice()
    }

    Repeater {
        model: devices.rows

        delegate: RowLayout {
            id: deviceRow

            required property var modelData
            required property int index

            objectName: "device:" + modelData.id
            Layout.fillWidth: true
            spacing: 10

            Symbol {
                objectName: "platform"
                name: deviceRow.modelData.symbol
                size: 16
                color: Env.colors.secondaryText
                Accessible.role: Accessible.Graphic
                Accessible.name: deviceRow.modelData.platformName
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    objectName: "deviceName"
                    Layout.fillWidth: true
                    text: deviceRow.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }

                Label {
                    objectName: "detail"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: deviceRow.modelData.detail
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Env.colors.secondaryText
                    elide: Text.ElideRight
                }
            }

            Label {
                objectName: "thisDevice"
                visible: deviceRow.modelData.thisDevice
                text: qsTr("This device")
                font.pixelSize: 11
                color: Env.colors.secondaryText
            }

            Button {
                objectName: "removeDevice" + deviceRow.index
                visible: !deviceRow.modelData.thisDevice
                flat: true
                text: qsTr("Remove…")
                palette.buttonText: Env.colors.red
                Accessible.name: qsTr("Remove %1…").arg(deviceRow.modelData.name)
                onClicked: devices.remove(deviceRow.modelData.id)
            }

            TapHandler {
                acceptedButtons: Qt.RightButton
                enabled: !deviceRow.modelData.thisDevice
                onTapped: rowMenu.popup()
            }

            Menu {
                id: rowMenu

                MenuItem {
                    objectName: "removeFromMenu"
                    text: qsTr("Remove…")
                    palette.windowText: Env.colors.red
                    onTriggered: devices.remove(deviceRow.modelData.id)
                }
            }
        }
    }

    Button {
        objectName: "addDevice"
        flat: true
        text: qsTr("Add Device…")
        contentItem: SymbolLabel {
            systemImage: "plus"
            title: qsTr("Add Device…")
            color: Env.colors.accent
        }
        onClicked: devices.add()
    }
}
