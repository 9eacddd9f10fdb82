import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// A message this chat's agent sent to a connected chat, with where it went and how its delivery
// stands.
Rectangle {
    id: card

    property var values: ({})
    property var marks: null

    implicitHeight: column.implicitHeight + 20
    radius: 10
    color: "transparent"
    border.color: Env.colors.quaternaryText

    Column {
        id: column

        x: 10
        y: 10
        width: parent.width - 20
        spacing: 4

        SymbolLabel {
            objectName: "peerTo"
            title: {
                let line = qsTr("To %1 on %2").arg(card.values.to || "").arg(card.values.server || "")
                if (card.values.status)
                    line += " \u00b7 " + card.values.status
                if (card.values.reason)
                    line += ": " + card.values.reason
                return line
            }
            systemImage: "arrow.up.right.circle.fill"
            color: Env.colors.secondaryText
            font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
        }

        TranscriptText {
            objectName: "peerOutText"
            width: parent.width
            text: card.values.text || ""
            marks: card.marks
            font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
        }
    }
}
