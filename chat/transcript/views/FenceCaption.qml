import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The small caption pill in a code block's header ("Run this on another machine", "On box").
Label {
    id: caption

    text: ""
    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 1
    font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
    color: Env.colors.secondaryText
    leftPadding: 8
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3

    background: Rectangle {
        radius: height / 2
        color: Env.colors.faded(Env.colors.quaternaryText, 0.7)
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered
    ToolTip.text: qsTr("Not for this chat's server, so it has no Run in Terminal")
    ToolTip.delay: 600
}
