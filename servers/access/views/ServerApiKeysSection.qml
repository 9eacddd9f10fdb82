import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.ChatActions

// The "API keys" section of a server's page, shown only while its connection is connected: what
// new chats use per provider variable, "Change…" to the choice sheet, and removals.
FormSection {
    id: section

    required property ServerApiKeysModel keys

    visible: keys.shown
    header: qsTr("API keys")
    footer: keys.footerLines.join("\n")

    // The plan sign-in a choice asks for; once signed in, the variable uses the plan.
    PlanSignInPresenter {
        id: planSignIns

        visible: false
    }
    Connections {
        target: section.keys
        function onPlanSignInRequested(envName, agentID, planID) {
            planSignIns.request(section.keys.serverId, agentID, () => section.keys.signedInWithPlan(envName, planID))
        }
    }

    BusyIndicator {
        objectName: "loadingKeys"
        implicitWidth: 18
        implicitHeight: 18
        visible: !section.keys.loaded
        running: visible
    }

    Label {
        objectName: "noApiKeys"
        Layout.fillWidth: true
        visible: section.keys.loaded && section.keys.rows.length === 0
        text: section.keys.emptyText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Env.colors.secondaryText
    }

    Repeater {
        model: section.keys.rows

        delegate: RowLayout {
            id: row

            required property var modelData
            required property int index

            objectName: "apiKeyRow" + index
            Layout.fillWidth: true
            spacing: 8

            Label {
                text: row.modelData.label
                textFormat: Text.PlainText
                Layout.preferredWidth: 110
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: row.modelData.use
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Env.colors.secondaryText
            }
            Button {
                flat: true
                visible: !row.modelData.extra && row.modelData.canChange
                text: qsTr("Change…")
                onClicked: section.keys.change(row.modelData.envName)
            }
            ToolButton {
                visible: row.modelData.extra
                display: AbstractButton.IconOnly
                text: qsTr("More")
                Accessible.name: text
                contentItem: Symbol {
                    name: "ellipsis"
                    size: 15
                    color: Env.colors.secondaryText
                }
                onClicked: more.popup()
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                enabled: row.modelData.removal.length > 0
                onTapped: more.popup()
            }
            Menu {
                id: more

                MenuItem {
                    text: row.modelData.removal
                    onTriggered: section.keys.remove(row.index)
                }
            }
        }
    }

    ProblemLabel {
        text: section.keys.problem
    }

    Popup {
        id: choices

        objectName: "keyChoiceSheet"
        anchors.centerIn: Overlay.overlay
        modal: true
        padding: 0
        onClosed: section.keys.sheetDismissed()

        contentItem: SheetChrome {
            title: section.keys.sheetTitle
            sheetWidth: 420
            minimumHeight: 300

            ColumnLayout {
                spacing: 8

                Repeater {
                    model: section.keys.choices

                    delegate: ItemDelegate {
                        id: choice

                        required property var modelData
                        required property int index

                        Layout.fillWidth: true
                        onClicked: {
                            section.keys.choose(choice.index)
                            choices.close()
                        }
                        contentItem: ColumnLayout {
                            spacing: 2
                            Label {
                                text: choice.modelData.title
                                textFormat: Text.PlainText
                                color: choice.modelData.destructive ? Look.destructiveColor : Env.colors.text
                            }
                            Label {
                                visible: choice.modelData.subtitle.length > 0
                                text: choice.modelData.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: Env.colors.secondaryText
                            }
                        }
                    }
                }

                Button {
                    Layout.alignment: Qt.AlignRight
                    text: qsTr("Cancel")
                    onClicked: choices.close()
                }
            }
        }
    }

    Connections {
        target: section.keys

        function onChangingChanged() {
            if (section.keys.changing.length > 0)
                choices.open()
            else
                choices.close()
        }
    }
}
