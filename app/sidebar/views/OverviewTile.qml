import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers
import Vantle.Sidebar

// One server as a card of the servers overview: its icon with the link's mark, its name, address
// and system. A click anywhere opens what can be done on the server; the info button in the corner
// shows the server's page.
AbstractButton {
    id: tile

    property AppModel app
    // {id, name, address, system, label, infoLabel} from the overview.
    property var server: ({})

    objectName: "tile:" + (server.name || "")
    implicitHeight: face.implicitHeight + 28
    hoverEnabled: true
    Accessible.name: server.label || ""
    Accessible.description: qsTr("Shows what you can do on the server")
    onClicked: menu.popup(tile, 0, tile.height)

    ServerTileMenuModel {
        id: tileMenu

        app: tile.app
        serverID: tile.server.id || ""
    }

    background: Rectangle {
        radius: 18
        color: Env.colors.card
        border.width: 0.5
        border.color: Env.colors.separator
    }

    contentItem: Item {}

    RowLayout {
        id: face

        x: 14
        y: 14
        width: tile.width - 28
        spacing: 14

        Item {
            Layout.preferredWidth: 52
            Layout.preferredHeight: 52

            ServerIcon {
                anchors.fill: parent
                serverID: tile.server.id || ""
                size: 52
            }

            Rectangle {
                objectName: "presence"
                x: parent.width - width / 2 + 5 - 6
                y: parent.height - height / 2 + 5 - 6
                width: mark.implicitWidth + 6
                height: width
                radius: width / 2
                color: Env.colors.card

                ServerReachability {
                    id: mark

                    anchors.centerIn: parent
                    connection: tileMenu.connection
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            RowLayout {
                Layout.fillWidth: true
                Layout.rightMargin: 22
                spacing: 6

                // As wide as the name (the layout follows its implicit width as the text and
                // font come), narrower (elided) when the row has no room for it.
                Label {
                    objectName: "tileName"
                    Layout.minimumWidth: 0
                    text: tile.server.name || ""
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pixelSize: 14
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                // The "VPN" tag while the VPN runs through the server, tinted while it is on.
                Rectangle {
                    id: vpnTag

                    objectName: "tileVpnBadge"
                    visible: tileMenu.badge.shown === true
                    implicitWidth: vpnText.implicitWidth + 6
                    implicitHeight: vpnText.implicitHeight + 2
                    radius: 3
                    color: tileMenu.badge.tint === "accent" ? palette.highlight : Env.colors.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: tileMenu.badge.accessibleName || ""
                    ToolTip.text: tileMenu.badge.tooltip || ""
                    ToolTip.visible: vpnHover.hovered
                    ToolTip.delay: 600

                    Text {
                        id: vpnText
                        anchors.centerIn: parent
                        text: "VPN"
                        color: "white"
                        font.pixelSize: 9
                        font.bold: true
                    }

                    HoverHandler {
                        id: vpnHover
                    }
                }

                Item {
                    Layout.fillWidth: true
                }
            }

            Label {
                objectName: "tileAddress"
                Layout.fillWidth: true
                text: tile.server.address || ""
                textFormat: Text.PlainText
                color: Env.colors.secondaryText
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            Label {
                objectName: "tileSystem"
                Layout.fillWidth: true
                visible: text.length > 0
                text: tile.server.system || ""
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Env.colors.tertiaryText
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => menu.popup(tile, eventPoint.position.x, eventPoint.position.y)
    }

    ToolButton {
        objectName: "tileInfo"
        anchors.top: parent.top
        anchors.right: parent.right
        width: 44
        height: 44
        flat: true
        Accessible.name: tile.server.infoLabel || ""
        ToolTip.text: qsTr("Server Info")
        ToolTip.visible: hovered
        ToolTip.delay: 600
        onClicked: tileMenu.trigger("serverInfo")

        contentItem: Symbol {
            name: "info.circle"
            size: 15
            color: Env.colors.secondaryText
        }
    }

    EntriesMenu {
        id: menu

        objectName: "tileMenu"
        entries: tileMenu.entries
        onTriggeredAction: action => tileMenu.trigger(action)
    }
}
