import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers as Servers
import Vantle.Sidebar

// A server's own row: its glyph and name, the badges the daemon's facts earn (sandbox, VPN,
// lingering), its tags and the reconnect control; under it the connection's status line while it
// has something to say. Its help tells where the server is and how it is reached. `row` is the
// server row's data of SidebarEntries.
Item {
    id: serverRow

    property var row: ({})
    property bool hovering: false
    property real rowScale: Env.sidebarScale
    property color primaryColor: Env.colors.text
    property color secondaryColor: Env.colors.secondaryText

    // A badge's "Set Up…" and "Show in List Again" ("sandbox" or "linger").
    signal setUp()
    signal showAgain(string notice)

    implicitHeight: column.implicitHeight
    implicitWidth: 220

    Column {
        id: column
        width: parent.width
        spacing: 2

        RowLayout {
            width: parent.width
            spacing: 8

            ServerGlyph {
                objectName: "serverGlyph"
                Layout.preferredWidth: 18 * serverRow.rowScale
                Layout.leftMargin: 2
                name: serverRow.row.glyph || "server.rack"
                tintLight: serverRow.row.tintLight || ""
                tintDark: serverRow.row.tintDark || ""
                size: 13 * serverRow.rowScale
            }

            SidebarTitle {
                objectName: "serverName"
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                Layout.minimumWidth: 0
                text: serverRow.row.name || ""
                hovering: serverRow.hovering
                color: serverRow.primaryColor
                font.pixelSize: Look.scaledFont("body", serverRow.rowScale).pixelSize
                font.weight: Font.Medium
            }

            Repeater {
                model: serverRow.row.badges || []

                Loader {
                    required property var modelData
                    sourceComponent: modelData.kind === "sandboxed" ? sandboxBadge : modelData.kind === "notice" ? noticeBadge : vpnBadge
                    onLoaded: item.badge = modelData
                }
            }

            Servers.TagChips {
                objectName: "serverTags"
                tags: serverRow.row.tags || []
            }

            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 4
            }

            ServerReconnectButton {
                objectName: "reconnectControl"
                connection: serverRow.row.connection || null
            }
        }

        Label {
            objectName: "statusLine"
            x: 28 * serverRow.rowScale
            width: parent.width - x
            visible: text.length > 0
            text: serverRow.row.statusLine || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: serverRow.secondaryColor
            font.pixelSize: Look.scaledFont("caption", serverRow.rowScale).pixelSize
        }
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered && (row.helpText || "").length > 0
    ToolTip.text: row.helpText || ""
    ToolTip.delay: 800

    Component {
        id: sandboxBadge
        SandboxBadge {
            property var badge
            objectName: "sandboxBadge"
            help: badge ? badge.title : ""
        }
    }

    Component {
        id: noticeBadge
        NoticeBadge {
            property var badge
            objectName: badge ? badge.notice + "Badge" : ""
            symbol: badge ? badge.symbol : ""
            tint: badge ? badge.tint : "orange"
            title: badge ? badge.title : ""
            detail: badge ? badge.detail : ""
            canSetUp: badge ? badge.setUp : false
            canShowAgain: badge ? badge.showAgain : false
            onSetUp: serverRow.setUp()
            onShowAgain: serverRow.showAgain(badge.notice)
        }
    }

    // The "VPN" tag while the VPN runs through the server (tinted while on; its status is the
    // row's status line); orange while the helper's approval waits or the VPN has a problem.
    Component {
        id: vpnBadge
        RowLayout {
            id: vpnTag

            property var badge
            readonly property color fill: !badge ? Env.colors.secondaryText
                                          : badge.tint === "accent" ? palette.highlight
                                          : badge.tint === "orange" ? "#e8890c" : Env.colors.secondaryText

            objectName: "vpnBadge"
            spacing: 4

            Rectangle {
                implicitWidth: vpnText.implicitWidth + 6
                implicitHeight: vpnText.implicitHeight + 2
                radius: 3
                color: vpnTag.fill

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
                ToolTip.visible: vpnHover.hovered && vpnTag.badge && vpnTag.badge.title.length > 0
                ToolTip.text: vpnTag.badge ? vpnTag.badge.title : ""
                Accessible.name: vpnTag.badge ? vpnTag.badge.title : ""
            }

        }
    }
}
