import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The top of a chat forked from another: it names the source chat and, while the server still
// lists that chat, offers to open it.
Column {
    id: divider

    property var values: ({})
    property TranscriptContext context

    spacing: 2

    AgentSwitchDivider {
        width: divider.width
        text: divider.values.text || ""
    }

    AbstractButton {
        objectName: "openOriginal"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: divider.values.canOpen === true
        padding: 0
        onClicked: if (divider.context) divider.context.openChat(divider.values.from)

        contentItem: Label {
            text: qsTr("Open Original")
            font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
            color: Env.colors.accent
        }
    }
}
