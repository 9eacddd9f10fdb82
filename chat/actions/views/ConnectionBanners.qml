import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatActions

// The banners laid over the top of the main window: one per agent asking to connect its chat to
// another chat, oldest first. Dismiss drops the request (connecting chats comes with its own
// sheet).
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
                    }
                }
            }
        }
    }
}
