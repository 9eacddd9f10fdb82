import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// A message a connected chat sent to this one, on the leading side with at least 48 points free
// after it: who sent it, its pictures, its texts and the files it carried, washed in the colour
// of the sender's server (the accent colour when it is not known).
Item {
    id: bubble

    property var values: ({})
    property var marks: null
    property TranscriptContext context: null

    readonly property var tint: values.tint || ({})
    readonly property color tintColor: tint.light !== undefined ? (Env.dark ? tint.dark : tint.light) : Env.colors.accent
    readonly property real cardWidth: Math.min(width - 48, Math.max(header.implicitWidth, measure.implicitWidth,
                                                                    (bubble.values.files || []).length > 0 || pictures.active ? 240 : 0) + 24)

    implicitHeight: card.implicitHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: (values.header || "") + ". " + (values.texts || []).map(t => t.text).join(" ")

    PeerCardWash {
        id: card

        width: bubble.cardWidth
        implicitHeight: column.implicitHeight + 24
        tint: bubble.tintColor
        radius: 16

        Column {
            id: column

            x: 12
            y: 12
            width: parent.width - 24
            spacing: 6

            PeerLine {
                id: header

                objectName: "peerFrom"
                width: parent.width
                text: bubble.values.header || ""
                systemImage: bubble.values.symbol || "arrow.down.left.circle.fill"
                far: bubble.values.far || ({})
                wren: bubble.values.wren === true
                context: bubble.context
                font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
                font.weight: Font.DemiBold
            }

            Loader {
                id: pictures

                width: parent.width
                active: (bubble.values.pictures || []).length > 0
                visible: active
                sourceComponent: ChatImagesView {
                    objectName: "peerPictures"
                    pictures: bubble.values.pictures || []
                    context: bubble.context
                }
            }

            Repeater {
                model: bubble.values.texts || []

                delegate: TranscriptText {
                    required property var modelData

                    objectName: "peerText"
                    width: column.width
                    text: modelData.text
                    leaf: modelData.leaf
                    marks: bubble.marks
                    font.pixelSize: DisplaySizes.systemFontSize * Env.chatTextScale
                }
            }

            Flow {
                id: files

                objectName: "peerFiles"
                width: parent.width
                visible: (bubble.values.files || []).length > 0
                spacing: 6

                Repeater {
                    model: bubble.values.files || []

                    delegate: Button {
                        required property var modelData

                        objectName: "peerFile"
                        enabled: modelData.enabled
                        padding: 4
                        leftPadding: 8
                        rightPadding: 8
                        ToolTip.visible: hovered
                        ToolTip.text: modelData.tooltip
                        ToolTip.delay: 600
                        Accessible.name: modelData.name
                        contentItem: SymbolLabel {
                            title: modelData.name
                            systemImage: "doc"
                            color: Env.colors.text
                            font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
                        }
                        onClicked: if (bubble.context) bubble.context.showFolder(modelData.folder)
                    }
                }
            }
        }
    }

    // The widest line of the texts, for the card's width.
    Text {
        id: measure

        visible: false
        text: (bubble.values.texts || []).map(t => t.text).join("\n")
        textFormat: Text.PlainText
        font.pixelSize: DisplaySizes.systemFontSize * Env.chatTextScale
    }
}
