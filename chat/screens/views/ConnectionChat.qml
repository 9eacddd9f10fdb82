import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Looks

// One chat of a connection: its wren (or bubble), its title in its server's glyph colour and,
// under it, its server's name a little lighter ("A removed server" when it is no longer saved).
Row {
    id: chat

    // ConnectionLooks' end look: serverID, sessionID, title, server, saved and the colours.
    property var end: ({})
    property real wren: 28
    // The width the title and server name may take; their natural width when 0.
    property real textWidth: 0
    // The width it takes with its title and server name on one line each.
    readonly property real naturalWidth: wren + spacing + Math.max(titleLabel.implicitWidth, serverLabel.implicitWidth)

    spacing: 8

    ConnectionWren {
        anchors.verticalCenter: parent.verticalCenter
        serverID: chat.end.saved ? chat.end.serverID : ""
        sessionID: chat.end.sessionID || ""
        side: chat.wren
    }

    Column {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1

        Label {
            id: titleLabel

            objectName: "endTitle"
            width: chat.textWidth > 0 ? chat.textWidth : implicitWidth
            text: chat.end.title || ""
            textFormat: Text.PlainText
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: chat.end.titleLight !== undefined ? (Env.dark ? chat.end.titleDark : chat.end.titleLight) : Env.colors.text
        }

        Label {
            id: serverLabel

            objectName: "endServer"
            width: chat.textWidth > 0 ? chat.textWidth : implicitWidth
            text: chat.end.server || ""
            textFormat: Text.PlainText
            font.pixelSize: 11
            elide: Text.ElideRight
            maximumLineCount: 1
            color: chat.end.serverLight !== undefined ? (Env.dark ? chat.end.serverDark : chat.end.serverLight) : Env.colors.secondaryText
        }
    }
}
