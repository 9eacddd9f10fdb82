import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Web

// One line of text that scrolls to and fro when it is longer than its room, fading at an edge
// only while text is hidden beyond it; with reduced motion it is cut in its middle instead. A
// new text starts its cycle again.
Item {
    id: marquee

    property string text
    property color color: Env.colors.text
    property font font

    implicitWidth: line.implicitWidth
    implicitHeight: line.implicitHeight
    clip: true

    MarqueeModel {
        id: scroll

        overflow: Env.reduceMotion ? 0 : Math.max(line.implicitWidth - marquee.width, 0)
    }

    property double started: Date.now()
    onTextChanged: started = Date.now()

    Timer {
        interval: 16
        repeat: true
        running: scroll.moving && marquee.visible
        onTriggered: scroll.elapsed = (Date.now() - marquee.started) / 1000
    }

    Label {
        id: line

        objectName: "marqueeLine"
        anchors.verticalCenter: parent.verticalCenter
        x: -scroll.offset
        width: Env.reduceMotion ? marquee.width : implicitWidth
        text: marquee.text
        textFormat: Text.PlainText
        elide: Env.reduceMotion ? Text.ElideMiddle : Text.ElideNone
        color: marquee.color
        font: marquee.font
    }

    // The fades, in the colour behind the text.
    property color fadeColor: "transparent"

    Rectangle {
        objectName: "fadeLeading"
        width: 14
        height: parent.height
        visible: scroll.fadeLeading
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: marquee.fadeColor }
            GradientStop { position: 1; color: Qt.rgba(marquee.fadeColor.r, marquee.fadeColor.g, marquee.fadeColor.b, 0) }
        }
    }
    Rectangle {
        objectName: "fadeTrailing"
        anchors.right: parent.right
        width: 14
        height: parent.height
        visible: scroll.fadeTrailing
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(marquee.fadeColor.r, marquee.fadeColor.g, marquee.fadeColor.b, 0) }
            GradientStop { position: 1; color: marquee.fadeColor }
        }
    }
}
