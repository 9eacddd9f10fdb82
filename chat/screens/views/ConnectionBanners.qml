import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatActions

// The banners laid over the top of the main window: first one per message held for approval
// (Deny or Allow), then one per agent asking to connect its chat to another chat, oldest first
// (Dismiss, or Connect… for the connect sheet answering the request).
Item {
    id: banners

    property SessionActionHost actions

    implicitHeight: stack.implicitHeight + 8

    ConnectionBannersModel {
        id: model
    }

    Column {
        id: stack

        objectName: "connectionBanners"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: Math.min(560, banners.width - 24)
        spacing: 8

        Repeater {
            model: model.requests ? model.requests.asks : []

            delegate: Pane {
                id: askBanner

                required property var modelData

                objectName: "askBanner"
                width: stack.width
                padding: 12

                background: Rectangle {
                    radius: 16
                    color: Qt.rgba(Env.colors.windowBackground.r, Env.colors.windowBackground.g,
                                   Env.colors.windowBackground.b, 0.94)
                    border.width: 0.5
                    border.color: Env.colors.separator
                }

                ColumnLayout {
                    width: parent.width
                    spacing: 8

                    SymbolLabel {
                        objectName: "askLine"
                        Layout.fillWidth: true
                        systemImage: "arrow.left.arrow.right.circle"
                        title: askBanner.modelData.line
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }

                    Label {
                        objectName: "askText"
                        Layout.fillWidth: true
                        text: askBanner.modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 4
                        elide: Text.ElideRight
                    }

                    Label {
                        objectName: "askFiles"
                        Layout.fillWidth: true
                        visible: askBanner.modelData.files.length > 0
                        text: askBanner.modelData.files
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Env.colors.secondaryText
                        font.pixelSize: 11
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        Item { Layout.fillWidth: true }

                        Button {
                            objectName: "denyAsk"
                            text: qsTr("Deny")
                            onClicked: model.requests.deny(askBanner.modelData.id)
                        }
                        ThemedPrimaryButton {
                            objectName: "allowAsk"
                            text: qsTr("Allow")
                            onClicked: model.requests.allow(askBanner.modelData.id)
                        }
                    }
                }
            }
        }

        Repeater {
            model: model.requests ? model.requests.banners : []

            delegate: Pane {
                id: banner

                required property var modelData
                required property int index

                objectName: "requestBanner"
                width: stack.width
                padding: 12

                background: Rectangle {
                    radius: 16
                    color: Qt.rgba(Env.colors.windowBackground.r, Env.colors.windowBackground.g,
                                   Env.colors.windowBackground.b, 0.94)
                    border.width: 0.5
                    border.color: Env.colors.separator
                }

                ColumnLayout {
                    width: parent.width
                    spacing: 8

                    SymbolLabel {
                        objectName: "requestTitle"
                        Layout.fillWidth: true
                        systemImage: "link.badge.plus"
                        title: banner.modelData.title
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }

                    Label {
                        objectName: "requestReason"
                        Layout.fillWidth: true
                        text: banner.modelData.reason
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 4
                        elide: Text.ElideRight
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        Item { Layout.fillWidth: true }

                        Button {
                            objectName: "dismissRequest"
                            text: qsTr("Dismiss")
                            onClicked: model.requests.dismiss(banner.index)
                        }
                        ThemedPrimaryButton {
                            objectName: "connectRequest"
                            visible: banners.actions !== null
                            text: qsTr("Connect\u2026")
                            onClicked: banners.actions.answerRequest(banner.modelData.serverID, banner.modelData.sessionID,
                                                                     banner.modelData.requestID)
                        }
                    }
                }
            }
        }
    }
}
