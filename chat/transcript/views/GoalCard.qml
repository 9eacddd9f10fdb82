import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// A goal run: its phase and turn count in a coloured header, the goal's text and the daemon's
// last word on it.
Rectangle {
    id: card

    property var values: ({})
    readonly property color tint: Env.colors.tint(values.tint || "accent")

    implicitHeight: column.implicitHeight + 20
    radius: 10
    color: Env.colors.faded(tint, 0.08)

    Column {
        id: column

        x: 10
        y: 10
        width: parent.width - 20
        spacing: 6

        SymbolLabel {
            objectName: "goalHeader"
            title: card.values.header || ""
            systemImage: card.values.symbol || "flag.fill"
            color: card.tint
            font.pixelSize: Look.scaledFont("subheadline", Env.chatTextScale).pixelSize
            font.weight: Font.DemiBold
        }

        Label {
            objectName: "goalText"
            width: parent.width
            text: card.values.text || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
            color: Env.colors.text
        }

        Label {
            objectName: "goalMessage"
            width: parent.width
            visible: card.values.message !== undefined && card.values.message !== null
            text: card.values.message || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
            color: Env.colors.secondaryText
        }
    }
}
