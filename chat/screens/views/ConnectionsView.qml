import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Looks
import Vantle.ChatActions

// The chat connections, every one (the settings page) or one chat's (its Connections sheet):
// notices about messages on connections this device doesn't know, then one section per
// connection with both chats, the direction, its summary, the relay line, the last messages it
// carried, and Pause or Resume, Edit… (the connect sheet, over this view) and Remove….
Item {
    id: view

    objectName: "connectionsView"

    // The chat whose connections are listed; every connection when empty. Set when made.
    property string serverID: ""
    property string sessionID: ""

    ConnectionsListModel {
        id: model

        serverID: view.serverID
        sessionID: view.sessionID
    }

    ActionHost {
        id: editActions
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

                    // Both chats side by side while they fit, else one above the other. Placed by
                    // hand: its own width chooses the arrangement, so it asks for none.
                    Item {
                        id: ends

                        readonly property bool sideBySide: aChat.naturalWidth + bChat.naturalWidth + 48 <= width
                        Layout.fillWidth: true
                        implicitWidth: 0
                        implicitHeight: sideBySide ? Math.max(aChat.height, bChat.height)
                                                   : aChat.height + arrowSlot.height + bChat.height + 8
                        Accessible.role: Accessible.StaticText
                        Accessible.name: section.modelData.a.title + ", " + section.modelData.arrowLabel + ", " + section.modelData.b.title

                        ConnectionChat {
                            id: aChat

                            objectName: "endA"
                            end: section.modelData.a
                            textWidth: ends.sideBySide ? 0 : Math.min(naturalWidth, ends.width) - wren - spacing
                            y: ends.sideBySide ? (ends.height - height) / 2 : 0
                        }
                        Item {
                            id: arrowSlot

                            x: ends.sideBySide ? aChat.width + 10 : 0
                            y: ends.sideBySide ? (ends.height - height) / 2 : aChat.height + 4
                            width: ends.sideBySide ? arrow.implicitWidth : 28
                            height: arrow.implicitHeight

                            Symbol {
                                id: arrow

                                objectName: "directionArrow"
                                anchors.centerIn: parent
                                name: ends.sideBySide ? section.modelData.arrow : section.modelData.stackedArrow
                                color: Env.colors.secondaryText
                                Accessible.name: section.modelData.arrowLabel
                            }
                        }
                        ConnectionChat {
                            id: bChat

                            objectName: "endB"
                            end: section.modelData.b
                            textWidth: ends.sideBySide ? 0 : Math.min(naturalWidth, ends.width) - wren - spacing
                            x: ends.sideBySide ? arrowSlot.x + arrowSlot.width + 10 : 0
                            y: ends.sideBySide ? (ends.height - height) / 2 : arrowSlot.y + arrowSlot.height + 4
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

                        HoverHandler {
                            id: relayHover
                        }
                        ToolTip.visible: relayHover.hovered && section.modelData.relayHelp.length > 0
                        ToolTip.text: section.modelData.relayHelp
                        ToolTip.delay: 600
                    }

                    Repeater {
                        model: section.modelData.traffic

                        delegate: RowLayout {
                            id: entry

                            required property var modelData
                            readonly property var fromTint: modelData.fromTint || ({})
                            readonly property var toTint: modelData.toTint || ({})

                            objectName: "trafficRow"
                            Layout.fillWidth: true
                            spacing: 8

                            // The bar in the sender's colour over the row's leading edge.
                            Rectangle {
                                objectName: "trafficBar"
                                Layout.fillHeight: true
                                Layout.preferredWidth: 3
                                radius: 1.5
                                color: entry.fromTint.light !== undefined ? (Env.dark ? entry.fromTint.dark : entry.fromTint.light)
                                                                          : Env.colors.quaternaryText
                            }

                            ConnectionWren {
                                Layout.alignment: Qt.AlignTop
                                Layout.leftMargin: 4
                                serverID: entry.modelData.senderServerID
                                sessionID: entry.modelData.senderSessionID
                                side: 20
                            }

                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2

                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 0

                                    Label {
                                        objectName: "trafficFrom"
                                        Layout.maximumWidth: implicitWidth
                                        text: entry.modelData.from
                                        textFormat: Text.PlainText
                                        font.pixelSize: 11
                                        elide: Text.ElideRight
                                        color: entry.fromTint.light !== undefined ? (Env.dark ? entry.fromTint.dark : entry.fromTint.light) : Env.colors.text
                                    }
                                    Label { text: " \u2192 "; font.pixelSize: 11; color: Env.colors.secondaryText }
                                    Label {
                                        objectName: "trafficTo"
                                        Layout.maximumWidth: implicitWidth
                                        text: entry.modelData.to
                                        textFormat: Text.PlainText
                                        font.pixelSize: 11
                                        elide: Text.ElideRight
                                        color: entry.toTint.light !== undefined ? (Env.dark ? entry.toTint.dark : entry.toTint.light) : Env.colors.text
                                    }
                                    Item { Layout.fillWidth: true; Layout.minimumWidth: 6 }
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
                        Button {
                            objectName: "editConnection"
                            flat: true
                            enabled: editActions.host !== null
                            text: qsTr("Edit\u2026")
                            onClicked: editActions.host.editConnection(section.modelData.id)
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

    // Edit…: the connect sheet with the connection, over this view, through the view's own action
    // host.
    SheetPopup {
        objectName: "editSheet"
        width: editLoader.item ? editLoader.item.implicitWidth : 0
        height: editLoader.item ? editLoader.item.implicitHeight : 0
        readonly property bool wanted: editActions.host !== null && editActions.host.sheet === "connect"
        onWantedChanged: wanted ? open() : close()
        onClosed: if (editActions.host && editActions.host.sheet.length > 0) editActions.host.dismiss()

        contentItem: Loader {
            id: editLoader

            active: editActions.host !== null && editActions.host.sheet === "connect"
            sourceComponent: ConnectChatSheet {
                model: editActions.host.connectModel()
                onDone: editActions.host.dismiss()
            }
        }
    }
}
