import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.ServerSetup

// The "AI" section of a server's page: the daemon row, the agents and sandbox switches, the
// sandbox line, and the way to removing the daemon; with the sheets that turn AI off and remove
// the daemon, and the question before the sandbox goes off.
FormSection {
    id: section

    required property ServerAISectionModel ai
    required property ServerDaemonRowModel daemonRow

    objectName: "serverAISection"
    header: qsTr("AI")
    footer: ai.windowsOnly ? "" : ai.footer

    SymbolLabel {
        objectName: "windowsLabel"
        visible: section.ai.windowsOnly
        title: section.ai.windowsText
        systemImage: "info.circle"
        color: Env.colors.secondaryText
    }

    RowLayout {
        objectName: "daemonRow"
        Layout.fillWidth: true
        visible: !section.ai.windowsOnly && section.daemonRow.shown
        spacing: 10

        Label {
            Layout.fillWidth: true
            text: qsTr("Vantle Daemon")
        }
        Label {
            objectName: "daemonVersion"
            text: section.daemonRow.notInstalled ? qsTr("Not installed") : section.daemonRow.version
            textFormat: Text.PlainText
            color: Env.colors.secondaryText
        }
        Button {
            objectName: "daemonSetUp"
            visible: section.daemonRow.notInstalled
            flat: true
            text: qsTr("Set Up…")
            onClicked: section.daemonRow.setUp()
        }
        Button {
            objectName: "daemonUpdate"
            visible: section.daemonRow.updateTitle.length > 0
            enabled: !section.daemonRow.updating
            flat: true
            text: section.daemonRow.updateTitle
            onClicked: section.daemonRow.update()
        }
    }

    ProblemLabel {
        objectName: "daemonProblem"
        text: section.daemonRow.problem
    }

    ThemedSwitch {
        objectName: "aiSwitch"
        Layout.fillWidth: true
        visible: !section.ai.windowsOnly
        text: qsTr("AI agents")
        checked: section.ai.aiOn
        onToggled: {
            const wanted = checked
            checked = Qt.binding(() => section.ai.aiOn)
            section.ai.setAIOn(wanted)
        }
    }

    ProblemLabel {
        objectName: "aiProblem"
        text: section.ai.windowsOnly ? "" : section.ai.problem
    }

    SymbolLabel {
        objectName: "sandboxStatus"
        visible: !section.ai.windowsOnly && section.ai.sandboxStatus.length > 0
        title: section.ai.sandboxStatus
        systemImage: section.ai.sandboxSymbol
        color: Env.colors.secondaryText
    }

    ThemedSwitch {
        objectName: "sandboxSwitch"
        Layout.fillWidth: true
        visible: !section.ai.windowsOnly && section.ai.sandboxToggleShown
        text: qsTr("Sandbox agents")
        checked: section.ai.sandboxOn
        onToggled: {
            const wanted = checked
            checked = Qt.binding(() => section.ai.sandboxOn)
            section.ai.setSandboxOn(wanted)
        }
    }

    Button {
        objectName: "removeVantle"
        visible: !section.ai.windowsOnly && section.ai.removeShown
        flat: true
        icon.name: "trash"
        text: qsTr("Remove Vantle from This Server…")
        palette.buttonText: Look.destructiveColor
        onClicked: section.ai.removing = true
    }

    Loader {
        // Holds a popup over the window only: no room in the card.
        visible: false
        active: section.ai.confirmingNoSandbox
        sourceComponent: AppDialog {
            objectName: "sandboxQuestion"
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            visible: true
            title: section.ai.sandboxQuestion
            contentWidth: 380
            standardButtons: Dialog.Cancel
            onClosed: section.ai.confirmingNoSandbox = false

            contentItem: ColumnLayout {
                Label {
                    Layout.fillWidth: true
                    text: section.ai.sandboxQuestionMessage
                    wrapMode: Text.Wrap
                }
                Button {
                    objectName: "turnOffSandbox"
                    Layout.alignment: Qt.AlignRight
                    text: qsTr("Turn Off Sandbox")
                    palette.buttonText: Look.destructiveColor
                    onClicked: section.ai.turnOffSandbox()
                }
            }
        }
    }

    Loader {
        // Holds a popup over the window only: no room in the card.
        visible: false
        active: section.ai.confirmingOff
        sourceComponent: TurnOffAISheet {
            sheet: TurnOffAIModel {
                app: section.ai.app
                serverId: section.ai.serverId
            }
            onAlsoRemove: section.ai.alsoRemove()
            onClosed: section.ai.confirmingOff = false
        }
    }

    Loader {
        // Holds a popup over the window only: no room in the card.
        visible: false
        active: section.ai.removing
        sourceComponent: RemoveVantleSheet {
            sheet: RemoveVantleModel {
                app: section.ai.app
                serverId: section.ai.serverId
            }
            onClosed: section.ai.removing = false
        }
    }
}
