import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The agent's current plan: one line per step with a mark for its progress, done steps struck
// through.
Rectangle {
    id: card

    property var values: ({})
    // The parts read the environment through the card, so that they hold no environments of
    // their own (each told again of every change as the row comes into and goes out of sight).
    readonly property SceneColors colors: Env.colors
    readonly property int stepSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize

    implicitHeight: column.implicitHeight + 20
    radius: 10
    color: card.colors.card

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
            color: card.colors.text
            font.pixelSize: Look.scaledFont("subheadline", Env.chatTextScale).pixelSize
            font.weight: Font.DemiBold
        }

        // Counted rather than listed: a card handed another plan with as many steps keeps its
        // steps' views.
        Repeater {
            model: (card.values.entries || []).length

            delegate: Item {
                id: step

                readonly property var modelData: (card.values.entries || [])[index] || ({})
                required property int index

                objectName: "planStep" + index
                width: column.width
                implicitHeight: stepText.implicitHeight

                Symbol {
                    objectName: "stepMark"
                    y: (stepText.font.pixelSize * 1.3 - height) / 2
                    name: step.modelData.symbol || ""
                    size: stepText.font.pixelSize + 1
                    color: card.colors.tint(step.modelData.symbolTint || "accent")
                }

                Label {
                    id: stepText

                    objectName: "stepText"
                    x: 20
                    width: parent.width - x
                    text: step.modelData.content || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: card.stepSize
                    font.strikeout: step.modelData.struck === true
                    color: card.colors.tint(step.modelData.textTint || "accent")
                }
            }
        }
    }
}
