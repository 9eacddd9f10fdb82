import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A centred caption between two rules where the conversation changes hands. The caption keeps
// its whole width; the rules shrink instead.
Item {
    id: divider

    property string text

    implicitHeight: caption.implicitHeight + 8

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        x: 0
        width: Math.max(0, caption.x - 10)
        height: 1
        color: Env.colors.separator
    }

    Label {
        id: caption

        objectName: "dividerText"
        anchors.centerIn: parent
        text: divider.text
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
        color: Env.colors.secondaryText
    }

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        x: caption.x + caption.width + 10
        width: Math.max(0, divider.width - x)
        height: 1
        color: Env.colors.separator
    }
}
