import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// A message a connected chat sent to this one: who sent it, its text and the names of the files
// it carried, on the leading side.
Item {
    id: bubble

    property var values: ({})
    property var marks: null

    implicitHeight: column.implicitHeight + 20

    Rectangle {
        width: Math.min(bubble.width - 48, Math.max(header.implicitWidth, measure.implicitWidth) + 28)
        height: parent.height
        radius: 14
        color: Env.colors.card
        border.color: Env.colors.quaternaryText

        Column {
            id: column

            x: 14
            y: 10
            width: parent.width - 28
            spacing: 4

            SymbolLabel {
                id: header

                objectName: "peerFrom"
                title: qsTr("From %1 on %2").arg(bubble.values.peerName || "").arg(bubble.values.peerServer || "")
                systemImage: "link"
                color: Env.colors.secondaryText
                font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
            }

            TranscriptText {
                objectName: "peerText"
                width: parent.width
                text: bubble.values.text || ""
                marks: bubble.marks
                leaf: "u0"
                font.pixelSize: DisplaySizes.systemFontSize * Env.chatTextScale
            }

            Repeater {
                model: bubble.values.attachments || []

                delegate: SymbolLabel {
                    required property var modelData

                    title: modelData.size ? modelData.name + " \u00b7 " + modelData.size : modelData.name
                    systemImage: "doc"
                    color: Env.colors.secondaryText
                    font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
                }
            }
        }
    }

    Text {
        id: measure

        visible: false
        text: bubble.values.text || ""
        textFormat: Text.PlainText
        font.pixelSize: DisplaySizes.systemFontSize * Env.chatTextScale
    }
}
