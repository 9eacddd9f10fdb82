import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The agent asks to connect this chat with another one, and why.
Rectangle {
    id: card

    property var values: ({})

    implicitHeight: column.implicitHeight + 20
    radius: 10
    color: Env.colors.faded(Env.colors.accent, 0.08)

    Column {
        id: column

        x: 10
        y: 10
        width: parent.width - 20
        spacing: 4

        SymbolLabel {
            title: qsTr("The agent asks to connect this chat")
            systemImage: "link.badge.plus"
            color: Env.colors.accent
            font.pixelSize: Look.scaledFont("subheadline", Env.chatTextScale).pixelSize
            font.weight: Font.DemiBold
        }

        Label {
            objectName: "connectionReason"
            width: parent.width
            text: card.values.text || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
            color: Env.colors.text
        }
    }
}
