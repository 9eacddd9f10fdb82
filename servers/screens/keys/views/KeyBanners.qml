import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Keys

// The sidebar's key banners over the servers: after this device's key was replaced, the servers
// still trusting only the old one; then one banner per request of another device for a key this
// device holds. Each takes no room while it has nothing to say.
Column {
    id: banners

    objectName: "keyBanners"
    spacing: 6

    KeyBannersModel {
        id: keyModel
    }

    Rectangle {
        id: newKey

        readonly property NewDeviceKeyBanner banner: keyModel.newDeviceKey

        objectName: "newDeviceKeyBanner"
        width: banners.width
        visible: banner !== null && banner.shown
        implicitHeight: visible ? newKeyLayout.implicitHeight + 16 : 0
        radius: 12
        color: Qt.rgba(Env.colors.orange.r, Env.colors.orange.g, Env.colors.orange.b, 0.1)
        border.width: 1
        border.color: Qt.rgba(Env.colors.orange.r, Env.colors.orange.g, Env.colors.orange.b, 0.3)

        ColumnLayout {
            id: newKeyLayout

            anchors.fill: parent
            anchors.margins: 8
            anchors.leftMargin: 12
            spacing: 8
            enabled: newKey.banner !== null && !newKey.banner.working

            RowLayout {
                Layout.fillWidth: true
                spacing: 4

                Symbol {
                    Layout.alignment: Qt.AlignTop
                    name: "key.horizontal"
                    size: 16
                    color: Env.colors.orange
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("This computer has a new SSH key. Servers that trusted the old one need it added.")
                    wrapMode: Text.Wrap
                }
                ToolButton {
                    objectName: "dismissNewKey"
                    Layout.alignment: Qt.AlignTop
                    flat: true
                    Accessible.name: qsTr("Done")
                    contentItem: Symbol {
                        name: "xmark"
                        size: 12
                        color: Env.colors.secondaryText
                    }
                    onClicked: newKey.banner.dismiss()
                }
            }

            Repeater {
                model: newKey.banner ? newKey.banner.servers : []

                delegate: ColumnLayout {
                    id: serverRow

                    required property var modelData

                    objectName: "newKeyServer"
                    Layout.fillWidth: true
                    spacing: 2

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        Label {
                            Layout.fillWidth: true
                            text: serverRow.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                        }
                        Button {
                            objectName: "addNewKey"
                            visible: serverRow.modelData.canAdd
                            flat: true
                            text: qsTr("Add Key")
                            onClicked: newKey.banner.addKey(serverRow.modelData.id)
                        }
                        CopyButton {
                            objectName: "copyNewKey"
                            visible: !serverRow.modelData.canAdd && newKey.banner.deviceLine.length > 0
                            title: qsTr("Copy This Computer's Key")
                            text: newKey.banner.deviceLine
                        }
                    }
                    Label {
                        objectName: "newKeyProblem"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: serverRow.modelData.problem
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: Env.colors.red
                    }
                }
            }

            CopyButton {
                objectName: "copyNewKeyAlone"
                visible: newKey.banner !== null && newKey.banner.servers.length === 0 && newKey.banner.deviceLine.length > 0
                title: qsTr("Copy This Computer's Key")
                text: newKey.banner ? newKey.banner.deviceLine : ""
            }
        }

        BusyIndicator {
            anchors.centerIn: parent
            width: 24
            height: 24
            visible: newKey.banner !== null && newKey.banner.working
            running: visible
        }
    }

    Repeater {
        model: keyModel.requests ? keyModel.requests.banners : []

        delegate: Rectangle {
            id: request

            required property KeyRequestBanner modelData

            objectName: "keyRequestBanner"
            width: banners.width
            implicitHeight: requestLayout.implicitHeight + 16
            radius: 12
            color: Qt.rgba(Env.colors.accent.r, Env.colors.accent.g, Env.colors.accent.b, 0.1)
            border.width: 1
            border.color: Qt.rgba(Env.colors.accent.r, Env.colors.accent.g, Env.colors.accent.b, 0.3)

            ColumnLayout {
                id: requestLayout

                anchors.fill: parent
                anchors.margins: 8
                anchors.leftMargin: 12
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6

                    Symbol {
                        Layout.alignment: Qt.AlignTop
                        name: "key.horizontal"
                        size: 16
                        color: Env.colors.accent
                    }
                    Label {
                        objectName: "requestText"
                        Layout.fillWidth: true
                        text: request.modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Then it works from both devices. To revoke it, remove it from servers.")
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Env.colors.secondaryText
                }
                RowLayout {
                    spacing: 12

                    Button {
                        objectName: "declineRequest"
                        text: qsTr("Decline")
                        enabled: !request.modelData.working
                        onClicked: request.modelData.decline()
                    }
                    ThemedPrimaryButton {
                        objectName: "sendKey"
                        text: qsTr("Send")
                        enabled: !request.modelData.working
                        onClicked: request.modelData.send()
                    }
                }
                Label {
                    objectName: "requestProblem"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: request.modelData.problem
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Env.colors.red
                }
            }
        }
    }
}
