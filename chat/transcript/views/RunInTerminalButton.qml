import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The header capsule that types a code block's command into a terminal beside the chat. A command
// for another server than the chat's is first shown whole and confirmed, in a dialog made the
// first time one is asked for.
TranscriptCapsule {
    id: button

    property CodeBlockData codeData
    property AppDialog confirmation: null

    title: codeData ? codeData.runTitle : ""
    systemImage: "apple.terminal"
    help: codeData ? codeData.runHelp : ""
    enabled: codeData ? codeData.runEnabled : false
    onClicked: {
        if (!codeData)
            return
        if (codeData.runNeedsConfirmation) {
            if (!confirmation)
                confirmation = confirmationComponent.createObject(button)
            confirmation.open()
        } else {
            codeData.runCommand()
        }
    }

    Component {
        id: confirmationComponent

        AppDialog {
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
}
