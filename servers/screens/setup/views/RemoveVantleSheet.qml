import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.ServerSetup

// The sheet that removes the daemon from a server, then lists what was removed.
SheetPopup {
    id: popup

    required property RemoveVantleModel sheet

    objectName: "removeVantleSheet"
    visible: true

    contentItem: ColumnLayout {
        spacing: 14
        // The popup is no item: its content takes the keys.
        focus: true
        Keys.onReturnPressed: if (popup.sheet.reported) popup.close()

        Label {
            Layout.margins: 20
            Layout.bottomMargin: 0
            Layout.minimumWidth: 420
            text: popup.sheet.title
            textFormat: Text.PlainText
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }

        ColumnLayout {
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            visible: !popup.sheet.reported
            spacing: 14

            Label {
                Layout.fillWidth: true
                text: popup.sheet.message
                wrapMode: Text.Wrap
                color: Env.colors.secondaryText
            }
            ThemedSwitch {
                objectName: "deleteHistory"
                text: qsTr("Also delete this server's chat history")
                checked: popup.sheet.deleteHistory
                onToggled: popup.sheet.deleteHistory = checked
            }
            ThemedSwitch {
                objectName: "removeAgents"
                text: qsTr("Also remove the agents Vantle installed")
                checked: popup.sheet.removeAgents
                onToggled: popup.sheet.removeAgents = checked
            }
            ProblemLabel {
                objectName: "removeProblem"
                text: popup.sheet.problem
            }
        }

        ColumnLayout {
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            visible: popup.sheet.reported
            spacing: 8

            Repeater {
                model: popup.sheet.removed
                SymbolLabel {
                    required property string modelData
                    title: modelData
                    systemImage: "checkmark.circle.fill"
                    color: "#2f9e44"
                }
            }
            Repeater {
                model: popup.sheet.notes
                SymbolLabel {
                    required property string modelData
                    title: modelData
                    systemImage: "info.circle"
                    color: Env.colors.secondaryText
                }
            }
            Label {
                objectName: "removedText"
                Layout.fillWidth: true
                text: popup.sheet.doneText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Env.colors.secondaryText
            }
        }

        RowLayout {
            Layout.margins: 20
            Layout.topMargin: 0
            spacing: 8

            BusyIndicator {
                visible: popup.sheet.working
                running: visible
                implicitWidth: 18
                implicitHeight: 18
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancelRemove"
                visible: !popup.sheet.reported
                text: qsTr("Cancel")
                onClicked: popup.close()
            }
            Button {
                objectName: "confirmRemoveVantle"
                visible: !popup.sheet.reported
                enabled: !popup.sheet.working
                text: qsTr("Remove")
                palette.buttonText: Look.destructiveColor
                onClicked: popup.sheet.remove()
            }
            ThemedPrimaryButton {
                objectName: "removeDone"
                visible: popup.sheet.reported
                text: qsTr("Done")
                onClicked: popup.close()
            }
        }
    }

}
