import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The chat's agent would not run as root on its server: the daemon's sentence (which agent, and
// what would let it run) in red, and the button that opens it for the server.
Item {
    id: card

    property var values: ({})
    property TranscriptContext context: null

    implicitHeight: column.implicitHeight

    Column {
        id: column

        width: Math.min(card.width, 520)
        spacing: 8

        Row {
            width: parent.width
            spacing: 6

            Symbol {
                name: "exclamationmark.triangle.fill"
                size: 14
                color: Env.colors.red
                y: 2
            }

            Label {
                objectName: "rootRefusedMessage"
                width: parent.width - 20
                text: card.values.text || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Env.colors.red
                font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
            }
        }

        Button {
            objectName: "rootRefusedAction"
            visible: card.values.canAct === true && card.context !== null
            text: card.values.actionTitle || ""
            font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
            padding: 4
            leftPadding: 10
            rightPadding: 10
            onClicked: card.context.openServerFix(card.values.action)
        }
    }
}
