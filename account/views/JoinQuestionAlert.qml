import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// The join question over a sheet that brings an account here: up while the account engine asks
// it; "Add Them" (Return) or "Cancel" answers. The sheet that carries it answers no as it goes.
AppDialog {
    id: alert

    objectName: "joinQuestion"
    defaultButton: addThem

    JoinQuestionPrompt {
        id: prompt

        app: AccountEngine.app
        onAskingChanged: asking ? alert.open() : alert.close()
    }

    // Closed by Escape or a click outside: the question is answered no.
    onClosed: prompt.answer(false)

    ColumnLayout {
        spacing: 12

        Label {
            objectName: "joinQuestionText"
            Layout.preferredWidth: 320
            text: prompt.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.bold: true
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            Button {
                objectName: "joinCancel"
                text: qsTr("Cancel")
                onClicked: prompt.answer(false)
            }
            ThemedPrimaryButton {
                id: addThem

                objectName: "joinAdd"
                text: qsTr("Add Them")
                onClicked: prompt.answer(true)
            }
        }
    }
}
