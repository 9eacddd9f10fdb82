import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// A message this chat's agent sent to a connected chat: where it went and how its delivery
// stands, its text and its files' names, and the reason when it was refused. Washed in the colour
// of the receiving chat's server; on a neutral background when that is not known.
PeerCardWash {
    id: card

    property var values: ({})
    property var marks: null
    property TranscriptContext context: null

    readonly property var tints: values.tint || ({})
    readonly property bool tinted: tints.light !== undefined

    implicitHeight: column.implicitHeight + 24
    radius: 14
    neutral: !tinted
    tint: tinted ? (Env.dark ? tints.dark : tints.light) : Env.colors.accent
    Accessible.role: Accessible.Grouping
    Accessible.name: (values.header || "") + ", " + (values.status || "")

    Column {
        id: column

        x: 12
        y: 12
        width: parent.width - 24
        spacing: 6

        Item {
            width: parent.width
            implicitHeight: Math.max(header.implicitHeight, status.implicitHeight)

            PeerLine {
                id: header

                objectName: "peerTo"
                width: Math.max(0, parent.width - status.implicitWidth - 6)
                text: card.values.header || ""
                systemImage: card.values.symbol || "arrow.up.right.circle.fill"
                far: card.values.far || ({})
                wren: card.values.wren === true
                context: card.context
                font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
                font.weight: Font.DemiBold
            }

            Label {
                id: status

                objectName: "peerStatus"
                anchors.right: parent.right
                anchors.verticalCenter: header.verticalCenter
                text: card.values.status || ""
                font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
                color: card.values.statusTone === "green" ? Env.colors.green
                     : card.values.statusTone === "orange" ? Env.colors.orange : Env.colors.secondaryText
            }
        }

        TranscriptText {
            objectName: "peerOutText"
            width: parent.width
            text: card.values.text || ""
            marks: card.marks
            leaf: "text"
            font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
        }

        Label {
            objectName: "peerOutFiles"
            width: parent.width
            visible: text.length > 0
            text: card.values.attachments || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Env.colors.secondaryText
            font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
        }

        SymbolLabel {
            objectName: "peerOutWarning"
            visible: (card.values.warning || "").length > 0
            title: card.values.warning || ""
            systemImage: "exclamationmark.triangle.fill"
            color: Env.colors.orange
            font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
        }
    }
}
