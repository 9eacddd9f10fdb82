import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.ServerSetup

// The sheet that confirms turning AI off on a server, with the stronger step of removing the
// daemon beside it.
SheetPopup {
    id: popup

    required property TurnOffAIModel sheet
    signal alsoRemove()

    objectName: "turnOffAISheet"
    visible: true

    Connections {
        target: popup.sheet
        function onDone() { popup.close() }
    }

    contentItem: ColumnLayout {
        spacing: 14
        // The popup is no item: its content takes the keys.
        focus: true
        Keys.onReturnPressed: if (!popup.sheet.working) popup.sheet.turnOff()

        Label {
            Layout.margins: 20
            Layout.bottomMargin: 0
            Layout.minimumWidth: 420
            text: popup.sheet.title
            textFormat: Text.PlainText
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            text: popup.sheet.message
            wrapMode: Text.Wrap
            color: Env.colors.secondaryText
        }
        ProblemLabel {
            objectName: "turnOffProblem"
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            text: popup.sheet.problem
        }
        RowLayout {
            Layout.margins: 20
            Layout.topMargin: 0
            spacing: 8

            Button {
                objectName: "alsoRemove"
                text: qsTr("Also Remove Vantle from This Server…")
                onClicked: popup.alsoRemove()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancelTurnOff"
                text: qsTr("Cancel")
                onClicked: popup.close()
            }
            ThemedPrimaryButton {
                objectName: "turnOffAI"
                text: qsTr("Turn Off AI")
                enabled: !popup.sheet.working
                onClicked: popup.sheet.turnOff()
            }
        }
    }

}
