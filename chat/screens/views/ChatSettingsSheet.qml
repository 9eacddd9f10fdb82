import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Files
import Vantle.ChatActions
import Vantle.Browser

// The Chat Settings sheet: one grouped form over the chat's settings model. Every change takes
// effect when it is made; "Done" only closes the sheet (and commits an edited name).
SheetChrome {
    id: sheet

    // None when the server does not know the chat: the sheet is empty.
    property SessionSettings settings
    signal done()

    title: qsTr("Chat Settings")
    sheetWidth: 520
    minimumHeight: 520
    fillsHeight: true

    function finish() {
        if (sheet.settings)
            sheet.settings.disappear()
        sheet.done()
    }

    Item {
        id: page

        implicitHeight: 520

        // The sheet presents the plan sign-in its plan button asks for, over itself.
        PlanSignInPresenter {
            id: planSignIns

            Component.onCompleted: serve(sheet.settings)
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            ScrollView {
                id: scroll

                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                enabled: sheet.settings !== null && !sheet.settings.working

                ColumnLayout {
                    objectName: "form"
                    width: scroll.availableWidth
                    spacing: 14
                    visible: sheet.settings !== null

                    Item { Layout.preferredHeight: 4 }

                    FormSection {
                        objectName: "busySection"
                        visible: sheet.settings !== null && sheet.settings.busy

                        SymbolLabel {
                            systemImage: "hourglass"
                            title: qsTr("The agent is working. The folder and API key can change once it finishes its turn.")
                            color: Env.colors.secondaryText
                        }
                    }

                    FormSection {
                        objectName: "chatSection"
                        footer: qsTr("Another agent can take over between turns: it gets the conversation so far, in the same chat.")

                        RowLayout {
                            visible: sheet.settings !== null && !sheet.settings.isDraft
                            Layout.fillWidth: true
                            Label { text: qsTr("Name") }
                            TextField {
                                objectName: "nameField"
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignRight
                                placeholderText: qsTr("New chat")
                                text: sheet.settings ? sheet.settings.name : ""
                                onTextEdited: sheet.settings.name = text
                                onAccepted: sheet.settings.commitName()
                            }
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            Label { text: qsTr("Server"); Layout.fillWidth: true }
                            Label {
                                objectName: "serverName"
                                text: sheet.settings ? sheet.settings.serverName : ""
                                textFormat: Text.PlainText
                            }
                        }

                        RowLayout {
                            visible: sheet.settings !== null && sheet.settings.usageText.length > 0
                            Layout.fillWidth: true
                            Label { text: qsTr("Usage"); Layout.fillWidth: true }
                            Label {
                                objectName: "usage"
                                text: sheet.settings ? sheet.settings.usageText : ""
                                textFormat: Text.PlainText

                                HoverHandler { id: usageHover }
                                ToolTip.visible: usageHover.hovered
                                ToolTip.text: qsTr("Estimated from published prices and the agent's own figures: not a bill.")
                            }
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            Label { text: qsTr("Agent"); Layout.fillWidth: true }
                            Label {
                                objectName: "agentTitle"
                                visible: sheet.settings !== null && !sheet.settings.agentIsMenu
                                text: sheet.settings ? sheet.settings.agentTitle : ""
                                textFormat: Text.PlainText
                            }
                            ComboBox {
                                id: agentChooser

                                objectName: "agentChooser"
                                visible: sheet.settings !== null && sheet.settings.agentIsMenu
                                enabled: sheet.settings !== null && !sheet.settings.busy
                                model: sheet.settings ? sheet.settings.agents : []
                                textRole: "name"
                                currentIndex: {
                                    const list = sheet.settings ? sheet.settings.agents : []
                                    for (let i = 0; i < list.length; ++i)
                                        if (list[i].current)
                                            return i
                                    return -1
                                }
                                displayText: sheet.settings ? sheet.settings.agentTitle : ""
                                onActivated: (index) => sheet.settings.chooseAgent(sheet.settings.agents[index].id)
                            }
                        }

                        Label {
                            visible: text.length > 0
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: sheet.settings ? sheet.settings.providerLine : ""
                            textFormat: Text.PlainText
                            color: Env.colors.secondaryText
                            font.pixelSize: 12
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            Label { text: qsTr("Folder") }
                            TextEdit {
                                objectName: "folder"
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignRight
                                readOnly: true
                                selectByMouse: true
                                text: sheet.settings ? sheet.settings.folder : ""
                                textFormat: TextEdit.PlainText
                                font.family: "monospace"
                                font.pixelSize: 12
                                color: Env.colors.text
                                wrapMode: TextEdit.WrapAnywhere
                            }
                        }

                        Button {
                            objectName: "changeFolder"
                            visible: sheet.settings !== null && sheet.settings.showsFolderButton
                            enabled: sheet.settings !== null && sheet.settings.folderButtonEnabled
                            Layout.alignment: Qt.AlignRight
                            text: qsTr("Change Folder…")
                            onClicked: folderPicker.open()
                        }

                        Label {
                            objectName: "folderNote"
                            visible: text.length > 0
                            Layout.fillWidth: true
                            text: sheet.settings ? sheet.settings.folderNote : ""
                            textFormat: Text.PlainText
                            color: Env.colors.secondaryText
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                        }
                    }

                    FormSection {
                        objectName: "compactionSection"
                        visible: sheet.settings !== null && sheet.settings.showsCompaction
                        footer: qsTr("Between turns, the agent summarises the conversation so far. Each step re-reads the whole conversation; compacting makes the rest of this chat cheaper.")

                        ThemedSwitch {
                            objectName: "compactToggle"
                            Layout.fillWidth: true
                            text: qsTr("Compact automatically")
                            checked: sheet.settings !== null && sheet.settings.compactOn
                            onToggled: sheet.settings.setCompactOn(checked)
                        }

                        RowLayout {
                            visible: sheet.settings !== null && sheet.settings.compactOn
                            Layout.fillWidth: true
                            Label { text: qsTr("When the context is"); Layout.fillWidth: true }
                            ComboBox {
                                objectName: "threshold"
                                model: (sheet.settings ? sheet.settings.thresholds : []).map(p => p + "% full")
                                currentIndex: sheet.settings ? sheet.settings.thresholds.indexOf(sheet.settings.compactAt) : -1
                                onActivated: (index) => sheet.settings.chooseThreshold(sheet.settings.thresholds[index])
                            }
                        }
                    }

                    FormSection {
                        objectName: "agentSettings"
                        header: qsTr("Agent settings")

                        Repeater {
                            model: sheet.settings ? sheet.settings.options : []

                            RowLayout {
                                id: optionRow

                                required property var modelData

                                Layout.fillWidth: true

                                Label {
                                    Layout.fillWidth: true
                                    text: optionRow.modelData.name
                                    textFormat: Text.PlainText
                                }
                                ThemedSwitch {
                                    objectName: "option:" + optionRow.modelData.id
                                    visible: optionRow.modelData.toggle
                                    checked: optionRow.modelData.on
                                    onToggled: sheet.settings.setToggle(optionRow.modelData.id, checked)
                                }
                                ComboBox {
                                    objectName: "choice:" + optionRow.modelData.id
                                    visible: !optionRow.modelData.toggle
                                    model: optionRow.modelData.choices
                                    textRole: "name"
                                    currentIndex: optionRow.modelData.selected
                                    onActivated: (index) => sheet.settings.setOptionValue(optionRow.modelData.id,
                                                                                          optionRow.modelData.choices[index].value)
                                }
                            }
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            Label { text: qsTr("Permissions"); Layout.fillWidth: true }
                            ComboBox {
                                objectName: "permissions"
                                model: [qsTr("Ask"), qsTr("Auto"), qsTr("Full access")]
                                currentIndex: sheet.settings ? sheet.settings.permissionIndex : 0
                                onActivated: (index) => {
                                    sheet.settings.choosePermission(index)
                                    currentIndex = Qt.binding(() => sheet.settings ? sheet.settings.permissionIndex : 0)
                                }
                            }
                        }
                    }

                    FormSection {
                        objectName: "credentialSection"
                        visible: sheet.settings !== null && sheet.settings.showsCredentials
                        footer: sheet.settings ? sheet.settings.credentialFooter : ""

                        Repeater {
                            model: sheet.settings ? sheet.settings.credentialPickers : []

                            RowLayout {
                                id: pickerRow

                                required property var modelData

                                Layout.fillWidth: true
                                enabled: sheet.settings !== null && !sheet.settings.busy

                                Label {
                                    Layout.fillWidth: true
                                    text: pickerRow.modelData.label
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                }
                                ComboBox {
                                    id: credentialChoice

                                    objectName: "credential:" + pickerRow.modelData.name
                                    // A fixed width that holds the longest entry ("A key on the
                                    // server, not on this device") beside the row's label.
                                    Layout.preferredWidth: 290
                                    leftPadding: 8
                                    model: pickerRow.modelData.entries
                                    currentIndex: pickerRow.modelData.selected
                                    onActivated: (index) => sheet.settings.chooseCredential(pickerRow.modelData.name, index)

                                    // Bare text without padding of its own: the widest entry is
                                    // measured as it is drawn, and the control's padding already
                                    // makes room for the arrow.
                                    contentItem: TextInput {
                                        text: credentialChoice.displayText
                                        readOnly: true
                                        activeFocusOnPress: false
                                        clip: true
                                        color: credentialChoice.palette.buttonText
                                        font: credentialChoice.font
                                        verticalAlignment: Text.AlignVCenter
                                    }
                                }
                            }
                        }

                        SymbolLabel {
                            visible: sheet.settings !== null && sheet.settings.planHint.length > 0
                            systemImage: "person.badge.key"
                            title: sheet.settings ? sheet.settings.planHint : ""
                            color: Env.colors.secondaryText
                        }

                        Button {
                            objectName: "planButton"
                            visible: sheet.settings !== null && sheet.settings.planButton.length > 0
                            enabled: sheet.settings !== null && !sheet.settings.busy
                            text: sheet.settings ? sheet.settings.planButton : ""
                            onClicked: sheet.settings.requestPlanSignIn()
                        }
                    }

                    FormSection {
                        objectName: "costSection"
                        visible: sheet.settings !== null && sheet.settings.costText.length > 0
                        footer: qsTr("Estimated by Claude.")

                        RowLayout {
                            Layout.fillWidth: true
                            Label { text: qsTr("Cost so far"); Layout.fillWidth: true }
                            Label {
                                text: sheet.settings ? sheet.settings.costText : ""
                                textFormat: Text.PlainText
                            }
                        }
                    }

                    FormSection {
                        objectName: "datesSection"

                        RowLayout {
                            Layout.fillWidth: true
                            Label { text: qsTr("Created"); Layout.fillWidth: true }
                            Label {
                                objectName: "created"
                                text: sheet.settings ? sheet.settings.createdText : ""
                                textFormat: Text.PlainText
                            }
                        }

                        RowLayout {
                            visible: sheet.settings !== null && sheet.settings.startedBy.length > 0
                            Layout.fillWidth: true
                            Label { text: qsTr("Started by"); Layout.fillWidth: true }
                            Label {
                                text: sheet.settings ? sheet.settings.startedBy : ""
                                textFormat: Text.PlainText
                            }
                        }
                    }

                    // What the chat's agent may do on sites, for a chat its server has.
                    BrowserAccessChatSection {
                        chatID: sheet.settings !== null && !sheet.settings.isDraft ? sheet.settings.chatID : ""
                        name: sheet.settings !== null && sheet.settings.name.length > 0 ? sheet.settings.name : qsTr("This chat")
                    }

                    FormSection {
                        objectName: "problemSection"
                        visible: sheet.settings !== null && sheet.settings.problem.length > 0

                        SymbolLabel {
                            systemImage: "exclamationmark.triangle.fill"
                            title: sheet.settings ? sheet.settings.problem : ""
                            color: Env.colors.red
                        }
                    }

                    Item { Layout.preferredHeight: 8 }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16

                Item { Layout.fillWidth: true }

                ThemedPrimaryButton {
                    objectName: "doneButton"
                    text: qsTr("Done")
                    isDefault: true
                    onClicked: sheet.finish()
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: sheet.settings === null
            }
        }

        // Drawn over the form while a move, a switch or a credential choice restarts the agent.
        Column {
            objectName: "restarting"
            anchors.centerIn: parent
            spacing: 6
            visible: sheet.settings !== null && sheet.settings.working
            z: 1

            WorkingSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Label {
                text: qsTr("Restarting the agent…")
            }
        }

        AppDialog {
            objectName: "fullAccessDialog"
            parent: Overlay.overlay
            anchors.centerIn: parent
            // A set width: the title and the button row would otherwise size each other.
            width: 340
            modal: true
            title: qsTr("Give the agent full access?")
            readonly property bool wanted: sheet.settings !== null && sheet.settings.confirmingFullAccess
            onWantedChanged: wanted ? open() : close()
            onRejected: sheet.settings.cancelFullAccess()

            Label {
                width: parent.width
                text: qsTr("The agent will run commands and change files on this server without asking.")
                wrapMode: Text.Wrap
            }

            footer: DialogButtonBox {
                Button {
                    text: qsTr("Cancel")
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
                Button {
                    objectName: "fullAccessButton"
                    text: qsTr("Full Access")
                    palette.buttonText: Env.colors.red
                    onClicked: sheet.settings.confirmFullAccess()
                }
            }
        }

        AppDialog {
            objectName: "switchDialog"
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: 380
            modal: true
            title: sheet.settings ? (sheet.settings.switchPrompt.title || "") : ""
            readonly property bool wanted: sheet.settings !== null && sheet.settings.showsSwitch
            onWantedChanged: wanted ? open() : close()
            onRejected: sheet.settings.chooseSwitchButton(-1)

            ColumnLayout {
                width: parent.width
                spacing: 10

                Label {
                    Layout.fillWidth: true
                    text: sheet.settings ? (sheet.settings.switchPrompt.message || "") : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }

                Repeater {
                    model: sheet.settings ? (sheet.settings.switchPrompt.buttons || []) : []

                    Button {
                        required property var modelData
                        required property int index

                        Layout.fillWidth: true
                        text: modelData.title
                        onClicked: sheet.settings.chooseSwitchButton(index)
                    }
                }
            }
        }

        Popup {
            id: folderPicker

            objectName: "folderPicker"
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            padding: 0
            closePolicy: Popup.CloseOnEscape

            background: Rectangle {
                radius: 10
                color: Env.colors.windowBackground
                border.width: 0.5
                border.color: Env.colors.separator
            }

            contentItem: Loader {
                active: folderPicker.opened || folderPicker.visible
                sourceComponent: FolderPickerSheet {
                    picker: {
                        const made = sheet.settings ? sheet.settings.makeFolderPicker() : null
                        if (made)
                            made.chosen.connect(() => folderPicker.close())
                        return made
                    }
                    onCancelled: folderPicker.close()
                }
            }
        }
    }

    onSettingsChanged: planSignIns.serve(sheet.settings)
}
