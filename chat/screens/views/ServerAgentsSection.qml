import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Agents
import Vantle.ChatActions

// The "Agents" section of a server's page, while its connection is connected: each installed
// agent's status (or its connect card), its plan row, and the row of the API keys the daemon
// holds. It presents its own plan sign-ins.
FormSection {
    id: section

    required property ServerAgentsModel agents

    objectName: "serverAgentsSection"
    visible: agents.shown
    header: qsTr("Agents")

    PlanSignInPresenter {
        id: planSignIns

        visible: false
        Component.onCompleted: section.agents.signIns = Qt.binding(() => planSignIns.action)
    }

    Repeater {
        model: section.agents.rows

        delegate: ColumnLayout {
            id: entry

            required property var modelData

            objectName: "agent:" + modelData.id
            Layout.fillWidth: true
            spacing: 8

            Loader {
                Layout.fillWidth: true
                Layout.maximumWidth: 520
                active: entry.modelData.card !== null
                visible: active
                sourceComponent: ConnectAgentCardView {
                    card: entry.modelData.card
                }
            }

            RowLayout {
                Layout.fillWidth: true
                visible: entry.modelData.card === null
                spacing: 12

                Label {
                    text: entry.modelData.name
                    textFormat: Text.PlainText
                }
                Label {
                    objectName: "agentStatus"
                    Layout.fillWidth: true
                    text: entry.modelData.status
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignRight
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: entry.modelData.ready ? Env.colors.secondaryText : Env.colors.orange
                }
            }

            AgentPlanRow {
                Layout.fillWidth: true
                visible: entry.modelData.card === null
                agents: section.agents
                info: entry.modelData
            }
        }
    }

    // The API keys the daemon holds, and adding one for this server.
    RowLayout {
        objectName: "serverApiKeysRow"
        Layout.fillWidth: true
        spacing: 10

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                text: qsTr("API Keys")
            }
            Label {
                objectName: "keysProblem"
                Layout.fillWidth: true
                visible: section.agents.keysProblem.length > 0
                text: section.agents.keysProblem
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Env.colors.orange
            }
        }
        Label {
            objectName: "keysCount"
            visible: section.agents.keysCount.length > 0
            text: section.agents.keysCount
            color: Env.colors.secondaryText
        }
        Button {
            objectName: "addServerKey"
            flat: true
            text: qsTr("Add…")
            onClicked: section.agents.addKey()
        }
    }

    SheetPopup {
        readonly property bool wanted: section.agents.keyAdder !== null

        width: contentItem.item ? contentItem.item.implicitWidth : 0
        height: contentItem.item ? contentItem.item.implicitHeight : 0
        onWantedChanged: wanted ? open() : close()
        onClosed: Qt.callLater(section.agents.keyAdderDismissed)

        contentItem: Loader {
            active: section.agents.keyAdder !== null
            sourceComponent: AddApiKeySheet {
                form: section.agents.keyAdder
                onCancelled: section.agents.keyAdderDismissed()
            }
        }
    }
}
