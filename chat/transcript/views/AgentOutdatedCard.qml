import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The agent program on the server is older than the daemon expects: the daemon's words, and while
// the chat has not moved on, updating the program in place and sending the last message again.
Item {
    id: card

    property var item: null
    property var context: null

    implicitHeight: outdatedState.phase === "hidden" ? 0 : (outdatedState.phase === "stale" ? staleLabel.implicitHeight : box.height)
    visible: outdatedState.phase !== "hidden"

    AgentOutdatedCardState {
        id: outdatedState

        item: card.item
        context: card.context
    }

    SymbolLabel {
        id: staleLabel

        objectName: "outdatedStale"
        visible: outdatedState.phase === "stale"
        title: outdatedState.message
        systemImage: "exclamationmark.triangle.fill"
        color: Env.colors.red
        font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
    }

    Rectangle {
        id: box

        visible: outdatedState.phase !== "stale"
        width: Math.min(card.width, 520)
        height: column.implicitHeight + 32
        radius: 14
        color: Env.colors.faded(Env.colors.accent, 0.08)

        Column {
            id: column

            x: 16
            y: 16
            width: parent.width - 32
            spacing: 10

            Row {
                width: parent.width
                spacing: 6

                Symbol {
                    name: "arrow.up.circle"
                    size: 14
                    color: Env.colors.text
                }
                Label {
                    objectName: "outdatedMessage"
                    width: parent.width - 20
                    text: outdatedState.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Env.colors.text
                    font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
                }
            }

            Row {
                visible: outdatedState.phase === "updating"
                spacing: 8

                BusyIndicator {
                    width: 16
                    height: 16
                    running: parent.visible
                    anchors.verticalCenter: parent.verticalCenter
                }
                Label {
                    objectName: "outdatedUpdating"
                    text: outdatedState.updatingText
                    textFormat: Text.PlainText
                    color: Env.colors.secondaryText
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            Label {
                objectName: "outdatedUpdated"
                width: parent.width
                visible: outdatedState.phase === "updated"
                text: outdatedState.updatedText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Env.colors.secondaryText
            }

            ThemedPrimaryButton {
                objectName: "outdatedTryAgain"
                visible: outdatedState.phase === "updated" && outdatedState.canTryAgain
                text: qsTr("Try Again")
                isDefault: false
                onClicked: outdatedState.tryAgain()
            }

            ThemedPrimaryButton {
                objectName: "outdatedUpdate"
                visible: outdatedState.phase === "offer"
                text: outdatedState.updateTitle
                isDefault: false
                onClicked: outdatedState.update()
            }

            SymbolLabel {
                objectName: "outdatedNote"
                visible: outdatedState.phase === "offer" && outdatedState.note.length > 0
                title: outdatedState.note
                systemImage: "exclamationmark.triangle.fill"
                color: Env.colors.orange
                font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
            }
        }
    }
}
