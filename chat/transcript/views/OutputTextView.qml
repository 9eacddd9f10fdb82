import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// A long, maybe still growing, output in a box of at most `visibleLines` lines: read-only,
// selectable, monospaced, lines never wrapped. It holds the end of the text, opens at that end
// and keeps following it while the reader is within two lines of it; once scrolled down from the
// top, its top edge fades. Find in chat marks the matches under `leaf`.
Rectangle {
    id: box

    property string text
    property int visibleLines: 16
    property var marks: null
    property string leaf
    readonly property var clipped: TranscriptRules.outputClip(text)
    readonly property real lineHeight: Math.ceil(metrics.lineSpacing)
    property bool following: true

    implicitHeight: TranscriptRules.outputBoxHeight(clipped.lines, visibleLines, lineHeight)
    color: Env.colors.card
    radius: 8
    clip: true

    FontMetrics {
        id: metrics

        font: edit.font
    }

    function scrollToEnd() {
        flick.contentY = Math.max(0, flick.contentHeight - flick.height)
    }

    function take(next) {
        const current = edit.text
        const wasAtEnd = box.following
        if (current.length > 0 && next.startsWith(current))
            edit.insert(edit.length, next.substring(current.length))
        else
            edit.text = next
        if (wasAtEnd)
            Qt.callLater(box.scrollToEnd)
    }

    onClippedChanged: take(clipped.shown)
    Component.onCompleted: {
        edit.text = clipped.shown
        Qt.callLater(box.scrollToEnd)
    }

    Flickable {
        id: flick

        objectName: "outputFlickable"
        anchors.fill: parent
        contentWidth: Math.max(width, edit.implicitWidth)
        contentHeight: edit.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        onContentYChanged: if (moving || dragging) box.following = TranscriptRules.outputAtEnd(contentY + height, contentHeight, box.lineHeight)
        onMovementEnded: box.following = TranscriptRules.outputAtEnd(contentY + height, contentHeight, box.lineHeight)

        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

        TranscriptText {
            id: edit

            objectName: "outputText"
            width: flick.contentWidth
            padding: 8
            wrapMode: TextEdit.NoWrap
            font.family: Look.fixedFontFamily
            font.pixelSize: Math.round((DisplaySizes.systemFontSize - 1) * Env.chatTextScale)
            marks: box.marks
            leaf: box.leaf
        }

        WheelHandler {
            onWheel: Qt.callLater(function() {
                box.following = TranscriptRules.outputAtEnd(flick.contentY + flick.height, flick.contentHeight, box.lineHeight)
            })
        }
    }

    Rectangle {
        objectName: "topFade"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 16
        visible: flick.contentY > 1
        gradient: Gradient {
            GradientStop { position: 0; color: box.color }
            GradientStop { position: 1; color: "transparent" }
        }
    }
}
