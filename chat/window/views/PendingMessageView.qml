import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Transcript
import Vantle.ChatWindow

// A message the user sent that the transcript has not recorded yet: drawn as the user's message,
// with the line that says why it waits and what can be done about it.
Column {
    id: view

    required property var message
    required property ChatViewModel viewModel

    objectName: "pending-" + (message.clientID || "")
    spacing: 4

    TranscriptItemView {
        width: view.width
        item: view.message.item
        context: view.viewModel.context
    }

    Row {
        objectName: "pendingStatus"
        anchors.right: parent.right
        spacing: 12
        visible: (view.message.kind || "").length > 0

        readonly property color tint: view.message.orange ? Env.colors.orange : Env.colors.secondaryText
        readonly property int fontSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: view.message.symbol || ""
                size: parent.parent.fontSize
                color: parent.parent.tint
            }
            Label {
                objectName: "pendingLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: view.message.label || ""
                textFormat: Text.PlainText
                font.pixelSize: parent.parent.fontSize
                color: parent.parent.tint
            }
        }

        Repeater {
            model: view.message.buttons || []

            Button {
                required property string modelData

                objectName: "pending-" + modelData
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                padding: 2
                font.pixelSize: parent.fontSize
                font.weight: modelData === "edit" ? Font.Normal : Font.DemiBold
                text: modelData === "edit" ? qsTr("Edit") : modelData === "sendNow" ? qsTr("Send Now") : qsTr("Send")
                onClicked: view.viewModel.pendingAction(view.message.clientID, modelData)
            }
        }
    }
}
