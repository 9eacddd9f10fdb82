import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The header capsule that types a code block's command into a terminal beside the chat. A command
// for another server than the chat's is first shown whole and confirmed.
CapsuleButton {
    id: button

    property CodeBlockData codeData

    title: codeData ? codeData.runTitle : ""
    systemImage: "apple.terminal"
    help: title
    onClicked: {
        if (!codeData)
            return
        if (codeData.runNeedsConfirmation)
            confirmation.open()
        else
            codeData.runCommand()
    }

    AppDialog {
        id: confirmation

        objectName: "runConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: button.codeData ? button.codeData.confirmationTitle : ""
        width: Math.min(560, parent ? parent.width - 40 : 560)
        standardButtons: Dialog.Cancel | Dialog.Ok
        Component.onCompleted: standardButton(Dialog.Ok).text = qsTr("Run")
        onAccepted: if (button.codeData) button.codeData.runCommand()

        contentItem: Column {
            spacing: 10

            Label {
                width: parent.width
                text: button.codeData ? button.codeData.confirmationMessage : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Env.colors.text
            }

            ScrollView {
                width: parent.width
                height: Math.min(240, command.implicitHeight + 4)
                clip: true

                TextEdit {
                    id: command

                    objectName: "runConfirmationCommand"
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.NoWrap
                    text: button.codeData ? button.codeData.command : ""
                    font.family: Look.fixedFontFamily
                    color: Env.colors.text
                }
            }
        }
    }
}
