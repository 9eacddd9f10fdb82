import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// One text part of the user's message: a speech bubble, or for a long text (typed or pasted) a
// card with a six-line preview that opens on request or when find in chat lands in it.
Item {
    id: block

    // {text, pasted, leaf, long, label, preview}.
    property var part: ({})
    property var marks: null
    // The widest the block may be.
    property real maxWidth: 400
    property bool expanded: false
    readonly property bool isLong: part.long === true
    readonly property bool findInside: TranscriptRules.matchIn(marks, part.leaf || "")
    readonly property int bodySize: Math.round(DisplaySizes.systemFontSize * Env.chatTextScale)

    onFindInsideChanged: if (findInside) expanded = true
    // The id of the message the part belongs to.
    property string owner
    // A block handed another message's part (the list reuses its rows) opens only as that part's
    // own: parts at the same place in two messages have the same leaf.
    readonly property string partKey: owner + " " + (part.leaf || "")
    onPartKeyChanged: expanded = findInside
    Component.onCompleted: if (findInside) expanded = true

    implicitWidth: !isLong || expanded ? Math.min(maxWidth, measure.implicitWidth + 28 + 1) : maxWidth
    implicitHeight: !isLong ? bubble.height : expanded ? bubble.height + 6 + expandedColumn.implicitHeight : collapsed.height

    Text {
        id: measure

        visible: false
        text: block.part.text || ""
        textFormat: Text.PlainText
        font.pixelSize: block.bodySize
    }

    Rectangle {
        id: bubble

        objectName: "userBubble"
        visible: !block.isLong || block.expanded
        anchors.right: parent.right
        width: Math.min(block.maxWidth, measure.implicitWidth + 28 + 1)
        height: bubbleText.implicitHeight + 20
        radius: 18
        color: Env.colors.bubble

        TranscriptText {
            id: bubbleText

            objectName: "userText"
            x: 14
            y: 10
            width: parent.width - 28
            text: block.part.text || ""
            marks: block.marks
            leaf: block.part.leaf || ""
            font.pixelSize: block.bodySize
        }
    }

    // The parts of a long text are made only for a long text.
    Loader {
        id: expandedColumn

        active: block.isLong && block.expanded
        visible: active
        anchors.right: parent.right
        y: bubble.height + 6
        sourceComponent: Column {
            spacing: 6

            AbstractButton {
                objectName: "showLess"
                anchors.right: parent.right
                padding: 0
                onClicked: block.expanded = false

                contentItem: Label {
                    text: qsTr("Show Less")
                    font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
                    color: Env.colors.accent
                }
            }
        }
    }

    Loader {
        id: collapsed

        active: block.isLong && !block.expanded
        visible: active
        anchors.right: parent.right
        sourceComponent: Rectangle {
            objectName: "longCard"
            width: block.maxWidth
            height: card.implicitHeight + 20
            radius: 18
            color: Env.colors.faded(Env.colors.accent, 0.08)

            Column {
                id: card

                x: 14
                y: 10
                width: parent.width - 28
                spacing: 6

                SymbolLabel {
                    objectName: "longLabel"
                    title: block.part.label || ""
                    systemImage: "doc.plaintext"
                    color: Env.colors.secondaryText
                    font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
                    font.weight: Font.DemiBold
                }

                Label {
                    objectName: "longPreview"
                    width: parent.width
                    text: block.part.preview || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 6
                    elide: Text.ElideRight
                    font.pixelSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
                    color: Env.colors.secondaryText
                }

                AbstractButton {
                    objectName: "showAllText"
                    padding: 0
                    onClicked: block.expanded = true

                    contentItem: Label {
                        text: qsTr("Show All")
                        font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
                        color: Env.colors.accent
                    }
                }
            }
        }
    }
}
