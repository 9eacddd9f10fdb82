import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Agents
import Vantle.ChatActions

// The card that asks the person to connect an agent: its title and line, the plan sign-in button
// when the agent has a plan, the API key control (a menu of the person's keys with "Add a New
// Key…", or a button straight to the add-key sheet), and the last failure in orange.
Rectangle {
    id: cardView

    required property ConnectAgentCard card

    objectName: "connectAgentCard"
    implicitHeight: column.implicitHeight + 32
    radius: 14
    color: Qt.rgba(Env.colors.accent.r, Env.colors.accent.g, Env.colors.accent.b, 0.08)

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        SymbolLabel {
            objectName: "cardTitle"
            title: cardView.card.title
            systemImage: "person.badge.key"
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "cardLine"
            Layout.fillWidth: true
            text: cardView.card.line
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.topMargin: 2
            spacing: 14

            ThemedPrimaryButton {
                objectName: "planButton"
                visible: cardView.card.hasPlan
                text: cardView.card.planTitle
                onClicked: cardView.card.signInWithPlan()
            }
            Button {
                id: keyControl

                objectName: "keyControl"
                visible: !cardView.card.hasPlan
                text: cardView.card.keyTitle
                onClicked: cardView.card.candidates.length > 0 ? keyMenu.popup() : cardView.card.addNewKey()
            }
            Button {
                objectName: "keyControlInstead"
                visible: cardView.card.hasPlan
                flat: true
                text: cardView.card.keyTitle
                onClicked: cardView.card.candidates.length > 0 ? keyMenu.popup() : cardView.card.addNewKey()
            }
        }
        SymbolLabel {
            objectName: "cardProblem"
            Layout.fillWidth: true
            visible: cardView.card.problem.length > 0
            title: cardView.card.problem
            systemImage: "exclamationmark.triangle.fill"
            color: Env.colors.orange
        }
    }

    Menu {
        id: keyMenu

        Repeater {
            model: cardView.card.candidates

            delegate: MenuItem {
                required property var modelData

                text: modelData.text.replace(/&/g, "&&")
                onTriggered: cardView.card.useKey(modelData.fingerprint)
            }
        }
        MenuSeparator {}
        MenuItem {
            objectName: "addNewKey"
            text: qsTr("Add a New Key…")
            onTriggered: cardView.card.addNewKey()
        }
    }

    SheetPopup {
        readonly property bool wanted: cardView.card.adder !== null

        objectName: "cardAddKeySheet"
        width: contentItem.item ? contentItem.item.implicitWidth : 0
        height: contentItem.item ? contentItem.item.implicitHeight : 0
        onWantedChanged: wanted ? open() : close()
        onClosed: Qt.callLater(cardView.card.adderDismissed)

        contentItem: Loader {
            active: cardView.card.adder !== null
            sourceComponent: AddApiKeySheet {
                form: cardView.card.adder
                onCancelled: cardView.card.adderDismissed()
            }
        }
    }
}
