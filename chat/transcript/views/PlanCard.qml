import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The agent's current plan: one line per step with a mark for its progress, done steps struck
// through.
Rectangle {
    id: card

    property var values: ({})

    implicitHeight: column.implicitHeight + 20
    radius: 10
    color: Env.colors.card

    Column {
        id: column

        x: 10
        y: 10
        width: parent.width - 20
        spacing: 6

        SymbolLabel {
            objectName: "planTitle"
            title: qsTr("Plan")
            systemImage: "list.bullet.clipboard"
            color: Env.colors.text
            font.pixelSize: Look.scaledFont("subheadline", Env.chatTextScale).pixelSize
            font.weight: Font.DemiBold
        }

        Repeater {
            model: card.values.entries || []

            delegate: Item {
                required property var modelData
                required property int index

                objectName: "planStep" + index
                width: column.width
                implicitHeight: stepText.implicitHeight

                Symbol {
                    objectName: "stepMark"
                    y: (stepText.font.pixelSize * 1.3 - height) / 2
                    name: modelData.symbol
                    size: stepText.font.pixelSize + 1
                    color: Env.colors.tint(modelData.symbolTint)
                }

                Label {
                    id: stepText

                    objectName: "stepText"
                    x: 20
                    width: parent.width - x
                    text: modelData.content
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
                    font.strikeout: modelData.struck
                    color: Env.colors.tint(modelData.textTint)
                }
            }
        }
    }
}
