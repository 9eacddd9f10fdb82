import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The agent program on the server is older than the daemon expects: the daemon's words about it.
Rectangle {
    id: card

    property var values: ({})

    implicitHeight: column.implicitHeight + 20
    radius: 10
    color: Env.colors.faded(Env.colors.orange, 0.08)

    Column {
        id: column

        x: 10
        y: 10
        width: parent.width - 20
        spacing: 4

        SymbolLabel {
            title: qsTr("%1 needs an update").arg(card.values.agent || "")
            systemImage: "arrow.down.circle"
            color: Env.colors.orange
            font.pixelSize: Look.scaledFont("subheadline", Env.chatTextScale).pixelSize
            font.weight: Font.DemiBold
        }

        Label {
            objectName: "outdatedMessage"
            width: parent.width
            text: card.values.text || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
            color: Env.colors.text
        }
    }
}
