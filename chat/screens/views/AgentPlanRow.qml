import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatActions

// An agent's plan row: signed in with its plan, with "Sign Out…"; or "Use your …" to sign in; and
// a failed sign-out's words. Shown by a server's Agents section and by the Set Up sheet.
ColumnLayout {
    id: plan

    required property ServerAgentsModel agents
    // The agent's row of the agents model.
    required property var info

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        visible: plan.info.hasPlan === true && plan.info.planSignedIn === true
        spacing: 12

        SymbolLabel {
            Layout.fillWidth: true
            title: plan.info.planLabel || ""
            systemImage: "checkmark.seal"
        }
        Button {
            objectName: "signOut"
            flat: true
            text: qsTr("Sign Out…")
            palette.buttonText: Env.colors.red
            onClicked: signOutDialog.open()
        }
    }
    Button {
        objectName: "usePlan"
        visible: plan.info.hasPlan === true && plan.info.planSignedIn !== true
        text: plan.info.useTitle || ""
        onClicked: plan.agents.signIn(plan.info.id)
    }
    SymbolLabel {
        objectName: "signOutProblem"
        Layout.fillWidth: true
        visible: (plan.info.problem || "").length > 0
        title: plan.info.problem || ""
        systemImage: "exclamationmark.triangle.fill"
        color: Env.colors.orange
    }

    AppDialog {
        id: signOutDialog

        ColumnLayout {
            spacing: 12

            Label {
                Layout.preferredWidth: 340
                text: plan.info.signOutTitle || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.bold: true
            }
            Label {
                Layout.preferredWidth: 340
                text: plan.info.signOutMessage || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                Button {
                    text: qsTr("Cancel")
                    onClicked: signOutDialog.close()
                }
                Button {
                    text: qsTr("Sign Out")
                    palette.buttonText: Env.colors.red
                    onClicked: {
                        plan.agents.signOut(plan.info.id)
                        signOutDialog.close()
                    }
                }
            }
        }
    }
}
