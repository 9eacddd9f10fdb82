import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Vantle.Ui
import Vantle.Servers
import Vantle.Window
import Vantle.Looks

// One recent chat: its icon in the server's colours, its title (or "New chat") and its server's
// name; the chat shown in the main window has a tinted background. A click opens the chat.
AbstractButton {
    id: rowButton

    required property var row
    readonly property real rowScale: Env.sidebarScale

    objectName: "recentRow"
    leftPadding: 4
    rightPadding: 4
    implicitHeight: Look.sidebarScaled(36, rowScale)
    Accessible.name: row.label
    Accessible.selected: row.current

    background: Item {
        Rectangle {
            objectName: "currentBackground"
            x: 4
            width: parent.width - 8
            height: parent.height
            radius: 8
            visible: rowButton.row.current
            color: Qt.rgba(Env.colors.text.r, Env.colors.text.g, Env.colors.text.b, Env.dark ? 0.12 : 0.07)
        }
    }

    contentItem: Row {
        leftPadding: 8
        rightPadding: 8
        spacing: 8

        // The chat's wren with its mark, or with plain chat icons a bubble in the server's colours.
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 24 * rowButton.rowScale
            height: Math.max(glyph.implicitHeight, wrens.wrens ? wren.side : 0)

            ChatWrenModel {
                id: wrens

                serverID: rowButton.row.serverID || ""
                sessionID: rowButton.row.sessionID || ""
            }

            ServerGlyph {
                id: glyph

                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                visible: !(wrens.wrens && wrens.valid)
                serverID: rowButton.row.serverID
                name: "bubble.left"
                size: Look.sidebarScaled(13, rowButton.rowScale)
            }

            ChatWren {
                id: wren

                objectName: "recentWren"
                anchors.centerIn: parent
                visible: wrens.wrens && wrens.valid
                model: wrens
                devicePixels: WrenPlaces.rowDevicePixels(rowButton.rowScale, Screen.devicePixelRatio)
                badged: true
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: rowButton.width - 56 * rowButton.rowScale

            Label {
                objectName: "rowTitle"
                width: parent.width
                text: rowButton.row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Look.sidebarScaled(13, rowButton.rowScale)
                font.weight: rowButton.row.weight === 2 ? Font.DemiBold
                           : rowButton.row.weight === 1 ? Font.Medium : Font.Normal
                color: Env.colors.text
            }

            Label {
                objectName: "rowServer"
                width: parent.width
                text: rowButton.row.serverName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Look.sidebarScaled(11, rowButton.rowScale)
                color: Env.colors.secondaryText
            }
        }
    }

    signal open()

    onClicked: rowButton.open()
}
