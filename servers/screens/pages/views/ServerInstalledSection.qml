import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.ServerPages

// The "Installed by Vantle" section of a server's page: the agents and the items set-up put on
// the server, each removed on its own after a confirmation; the results of the last removal, and a
// password row when an item waits for sudo's password.
FormSection {
    id: section

    required property ServerInstalledModel installed
    // The removal the confirmation asks about.
    property string confirmingKind
    property string confirmingID

    objectName: "installedSection"
    header: qsTr("Installed by Vantle")
    footer: qsTr("What Set Up installed here. Removing one leaves the rest, and the chats.")

    function confirm(kind, id) {
        confirmingKind = kind
        confirmingID = id
        confirmation.open()
    }

    Repeater {
        model: section.installed.agents

        delegate: RowLayout {
            id: agentRow

            required property var modelData

            objectName: "installedAgent_" + modelData.id
            Layout.fillWidth: true
            spacing: 8

            Symbol {
                Layout.alignment: Qt.AlignTop
                name: "cpu"
                size: 14
                color: Env.colors.secondaryText
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    text: agentRow.modelData.name
                    textFormat: Text.PlainText
                }
                Label {
                    visible: text.length > 0
                    text: agentRow.modelData.version
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Env.colors.secondaryText
                }
                Label {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: agentRow.modelData.note
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Env.colors.secondaryText
                }
            }
            BusyIndicator {
                visible: agentRow.modelData.updating
                running: visible
                implicitWidth: 16
                implicitHeight: 16
            }
            Button {
                objectName: "updateAgent"
                visible: agentRow.modelData.canUpdate
                enabled: !section.installed.working
                flat: true
                text: qsTr("Update")
                onClicked: section.installed.updateAgent(agentRow.modelData.id)
            }
            Button {
                objectName: "removeAgent"
                visible: agentRow.modelData.canRemove
                enabled: !section.installed.working && !agentRow.modelData.updating
                flat: true
                text: qsTr("Remove…")
                palette.buttonText: Look.destructiveColor
                onClicked: section.confirm("agent", agentRow.modelData.id)
            }
        }
    }

    Repeater {
        model: section.installed.items

        delegate: ColumnLayout {
            id: itemRow

            required property var modelData

            objectName: "installedItem_" + modelData.id
            Layout.fillWidth: true
            spacing: 6

            // Laid out as the agents' rows are: a symbol, the texts, the button at the end.
            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Symbol {
                    Layout.alignment: Qt.AlignTop
                    name: "shippingbox"
                    size: 14
                    color: Env.colors.secondaryText
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        text: itemRow.modelData.title
                        textFormat: Text.PlainText
                    }
                    Label {
                        Layout.fillWidth: true
                        text: itemRow.modelData.detail
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: Env.colors.secondaryText
                    }
                }
                Button {
                    objectName: "removeItem"
                    enabled: !section.installed.working
                    flat: true
                    text: qsTr("Remove…")
                    palette.buttonText: Look.destructiveColor
                    onClicked: section.confirm("item", itemRow.modelData.id)
                }
            }
            TextEdit {
                Layout.fillWidth: true
                Layout.leftMargin: 22
                visible: itemRow.modelData.showingCommand
                text: itemRow.modelData.command
                textFormat: Text.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font.family: "monospace"
                font.pixelSize: 11
                color: Env.colors.text
            }
            Button {
                Layout.leftMargin: 22
                flat: true
                font.pixelSize: 11
                text: itemRow.modelData.showingCommand ? qsTr("Hide Command") : qsTr("Show Command")
                onClicked: section.installed.toggleCommand(itemRow.modelData.id)
            }
        }
    }

    BusyIndicator {
        visible: section.installed.firstLoad
        running: visible
        implicitWidth: 16
        implicitHeight: 16
    }
    Label {
        objectName: "nothingInstalled"
        visible: section.installed.empty
        text: qsTr("Nothing else from Vantle is installed here.")
        color: Env.colors.secondaryText
    }

    Repeater {
        model: section.installed.results

        delegate: ColumnLayout {
            id: resultRow

            required property var modelData

            Layout.fillWidth: true
            spacing: 2

            SymbolLabel {
                title: resultRow.modelData.title
                systemImage: resultRow.modelData.status === "done" ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
                color: resultRow.modelData.status === "done" ? Env.colors.green : Env.colors.orange
            }
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: resultRow.modelData.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Env.colors.secondaryText
            }
            TextEdit {
                Layout.fillWidth: true
                visible: text.length > 0
                text: resultRow.modelData.detail
                textFormat: Text.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font.family: "monospace"
                font.pixelSize: 11
                color: Env.colors.text
            }
        }
    }

    RowLayout {
        objectName: "sudoRow"
        Layout.fillWidth: true
        visible: section.installed.waiting

        TextField {
            id: sudo

            objectName: "sudoPassword"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            placeholderText: section.installed.passwordPrompt
            onAccepted: if (!section.installed.working) section.installed.removeWaiting(text)
        }
        Button {
            text: qsTr("Remove")
            enabled: sudo.text.length > 0 && !section.installed.working
            onClicked: section.installed.removeWaiting(sudo.text)
        }
        Connections {
            target: section.installed

            function onChanged() {
                if (!section.installed.waiting)
                    sudo.clear()
            }
        }
    }

    ProblemLabel {
        objectName: "installedProblem"
        text: section.installed.problem
    }

    AppDialog {
        id: confirmation

        objectName: "removeConfirmation"
        title: section.installed.confirmTitle(section.confirmingKind, section.confirmingID)
        standardButtons: Dialog.Cancel
        anchors.centerIn: Overlay.overlay

        ColumnLayout {
            spacing: 12

            Label {
                Layout.maximumWidth: 340
                visible: text.length > 0
                text: section.installed.confirmMessage(section.confirmingKind, section.confirmingID)
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "removeConfirm"
                Layout.alignment: Qt.AlignRight
                text: qsTr("Remove")
                palette.buttonText: Look.destructiveColor
                onClicked: {
                    confirmation.close()
                    if (section.confirmingKind === "agent")
                        section.installed.removeAgent(section.confirmingID)
                    else
                        section.installed.removeItem(section.confirmingID)
                }
            }
        }
    }
}
