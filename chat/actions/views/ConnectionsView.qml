import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatActions

// The chat connections: notices about messages on connections this device doesn't know, then
// one section per connection with both chats, the direction, its summary, the relay line, the
// last messages it carried, and Pause or Resume and Remove….
Item {
    id: view

    objectName: "connectionsView"

    ConnectionsListModel {
        id: model
    }

    readonly property var list: model.list
    property string removing

    ScrollView {
        id: scroll

        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 14

            Item { Layout.preferredHeight: 6 }

            Repeater {
                model: view.list ? view.list.notices : []

                delegate: SymbolLabel {
                    required property string modelData

                    objectName: "unknownLinkNotice"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    systemImage: "exclamationmark.bubble"
                    title: modelData
                    color: Env.colors.secondaryText
                }
            }

            ContentUnavailable {
                objectName: "noConnections"
                visible: view.list !== null && view.list.isEmpty
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 60
                title: qsTr("No Connections")
                systemImage: "link"
                description: qsTr("Chats can message each other only once you connect them: Connect to Another Chat\u2026 in a chat's menu.")
            }

            Repeater {
                model: view.list ? view.list.rows : []

                delegate: FormSection {
                    id: section

                    required property var modelData

                    objectName: "connectionSection"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            Label { text: section.modelData.a.title; textFormat: Text.PlainText; font.weight: Font.DemiBold; elide: Text.ElideRight; Layout.fillWidth: true }
                            Label { text: section.modelData.a.server; textFormat: Text.PlainText; font.pixelSize: 11; color: Env.colors.secondaryText }
                        }
                        Symbol {
                            objectName: "directionArrow"
                            name: section.modelData.arrow
                            color: Env.colors.secondaryText
                            Accessible.name: section.modelData.arrowLabel
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            Label { text: section.modelData.b.title; textFormat: Text.PlainText; font.weight: Font.DemiBold; elide: Text.ElideRight; Layout.fillWidth: true }
                            Label { text: section.modelData.b.server; textFormat: Text.PlainText; font.pixelSize: 11; color: Env.colors.secondaryText }
                        }
                    }

                    Label {
                        objectName: "connectionSummary"
                        Layout.fillWidth: true
                        text: section.modelData.summary
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: section.modelData.warns ? Env.colors.orange : Env.colors.secondaryText
                    }

                    SymbolLabel {
                        objectName: "relayLine"
                        visible: section.modelData.relayKind.length > 0
                        systemImage: section.modelData.relayKind === "relayed" ? "arrow.triangle.swap" : "arrow.down.circle"
                        title: section.modelData.relayText
                        color: section.modelData.relayKind === "relayed" ? Env.colors.accent : Env.colors.secondaryText
                    }

                    Repeater {
                        model: section.modelData.traffic

                        delegate: ColumnLayout {
                            id: entry

                            required property var modelData

                            objectName: "trafficRow"
                            Layout.fillWidth: true
                            Layout.leftMargin: 10
                            spacing: 2

                            RowLayout {
                                Layout.fillWidth: true
                                Label { text: entry.modelData.line; textFormat: Text.PlainText; font.pixelSize: 11; elide: Text.ElideRight; Layout.fillWidth: true }
                                Label {
                                    objectName: "trafficStatus"
                                    text: entry.modelData.status
                                    font.pixelSize: 11
                                    color: entry.modelData.statusTone === "green" ? Env.colors.green
                                         : entry.modelData.statusTone === "orange" ? Env.colors.orange : Env.colors.secondaryText
                                }
                            }
                            Label { text: entry.modelData.preview; textFormat: Text.PlainText; font.pixelSize: 11; color: Env.colors.secondaryText; elide: Text.ElideRight; maximumLineCount: 1; Layout.fillWidth: true }
                            Label { text: entry.modelData.at; font.pixelSize: 10; color: Env.colors.tertiaryText }
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        Button {
                            objectName: "pauseConnection"
                            flat: true
                            text: section.modelData.paused ? qsTr("Resume") : qsTr("Pause")
                            onClicked: view.list.togglePause(section.modelData.id)
                        }
                        Item { Layout.fillWidth: true }
                        Button {
                            objectName: "removeConnection"
                            flat: true
                            text: qsTr("Remove\u2026")
                            palette.buttonText: Env.colors.red
                            onClicked: {
                                view.removing = section.modelData.id
                                removeDialog.open()
                            }
                        }
                    }
                }
            }

            Item { Layout.preferredHeight: 10 }
        }
    }

    AppDialog {
        id: removeDialog

        objectName: "removeDialog"
        title: qsTr("Remove this connection?")
        width: 400
        onClosed: view.removing = ""

        Label {
            width: removeDialog.availableWidth
            text: view.list && view.removing.length > 0 ? view.list.removeMessage(view.removing) : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        footer: DialogButtonBox {
            Button {
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "confirmRemove"
                text: qsTr("Remove")
                palette.buttonText: Env.colors.red
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: view.list.remove(view.removing)
            }
        }
    }
}
