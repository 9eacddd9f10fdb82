import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The agent asks to connect this chat with another one, and why; Connect… opens the connect
// sheet for this chat (not while the chat's server connection is gone).
Rectangle {
    id: card

    property var values: ({})
    property TranscriptContext context: null

    implicitHeight: row.implicitHeight + 20
    radius: 12
    color: Env.colors.faded(Env.colors.quaternaryText, 0.5)

    Item {
        id: row

        x: 10
        y: 10
        width: parent.width - 20
        implicitHeight: Math.max(label.implicitHeight, connect.visible ? connect.implicitHeight : 0)

        Row {
            id: label

            width: parent.width - (connect.visible ? connect.width + 8 : 0)
            spacing: 6

            Symbol {
                name: "link.badge.plus"
                size: 14
                color: Env.colors.text
                y: 2
            }

            Label {
                objectName: "connectionReason"
                width: parent.width - 20
                text: qsTr("Asks to connect to another chat: ") + (card.values.text || "")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
                color: Env.colors.text
            }
        }

        Button {
            id: connect

            objectName: "connectRequestCard"
            visible: card.values.canConnect === true && card.context !== null
            anchors.right: parent.right
            text: qsTr("Connect\u2026")
            font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
            padding: 4
            leftPadding: 10
            rightPadding: 10
            onClicked: card.context.connectChat()
        }
    }
}
