import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatActions

// The sheet that edits a daemon-side schedule: name, agent and folder; the agent's model and
// effort; the API key or provider plan its runs use; what each run does and whether it keeps
// going as a goal; when it runs, in its own time zone; permissions, a new chat per run and on or
// off; the last failed save. Save sends it all; Cancel keeps nothing. Made over a ScheduleEditor.
SheetChrome {
    id: sheet

    required property QtObject editor
    property string serverID
    signal dismiss()

    objectName: "scheduleEditor"
    title: editor.title
    initialFocus: nameField.field
    sheetWidth: 560
    minimumHeight: 560
    fillsHeight: true

    // A labelled picker over rows of {value, text}, bound to one value of the editor.
    component Picker: RowLayout {
        id: picker

        property string label
        property var rows: []
        property var value
        signal picked(var value)

        Layout.fillWidth: true
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: picker.label
        }
        ComboBox {
            id: box

            objectName: "picker"
            Layout.preferredWidth: 240
            model: picker.rows
            textRole: "text"
            valueRole: "value"
            // Read again once the rows are there: indexOfValue is no binding on them.
            currentIndex: count > 0 ? indexOfValue(picker.value) : -1
            onActivated: picker.picked(currentValue)
            Accessible.name: picker.label
        }
    }

    ColumnLayout {
        spacing: 0

        Connections {
            target: sheet.editor
            function onDismissed() { sheet.dismiss() }
            function onSignInRequested(agent, variable, planID) {
                const editor = sheet.editor
                signIns.request(sheet.serverID, agent, function() { if (editor) editor.planSignedIn(variable, planID) })
            }
        }

        PlanSignInPresenter {
            id: signIns
        }

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true
            enabled: !sheet.editor.working

            Item { Layout.preferredHeight: 2 }

            FormSection {
                FormField {
                    id: nameField

                    objectName: "nameField"
                    Layout.fillWidth: true
                    label: qsTr("Name")
                    labelWidth: 60
                    prompt: qsTr("Daily uptime check")
                    text: sheet.editor.name
                    onEdited: text => sheet.editor.name = text
                }
                Picker {
                    objectName: "agentPicker"
                    label: qsTr("Agent")
                    rows: sheet.editor.agents
                    value: sheet.editor.agent
                    onPicked: value => sheet.editor.pickAgent(value)
                }
                FormField {
                    objectName: "folderField"
                    Layout.fillWidth: true
                    label: qsTr("Folder")
                    labelWidth: 60
                    prompt: qsTr("/home/you/project")
                    monospaced: true
                    text: sheet.editor.folder
                    field.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    onEdited: text => sheet.editor.folder = text
                }
            }

            // The agent's options: its model and effort, once they have loaded.
            FormSection {
                objectName: "agentOptions"
                // Nothing to show once an agent without these options has loaded.
                visible: sheet.editor.options !== null
                         && (!sheet.editor.options.loaded || sheet.editor.options.pickers.length > 0)

                RowLayout {
                    objectName: "optionsLoading"
                    Layout.fillWidth: true
                    visible: sheet.editor.options !== null && !sheet.editor.options.loaded

                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Model")
                    }
                    BusyIndicator {
                        implicitWidth: 18
                        implicitHeight: 18
                        running: parent.visible
                    }
                }
                Repeater {
                    model: sheet.editor.options ? sheet.editor.options.pickers : []

                    Picker {
                        required property var modelData

                        objectName: "option:" + modelData.id
                        label: modelData.label
                        rows: modelData.choices.map(c => ({value: c.value, text: c.name}))
                        value: modelData.current
                        onPicked: value => sheet.editor.options.pick(modelData.id, value)
                    }
                }
            }

            // The key or plan the runs use.
            FormSection {
                objectName: "keySection"
                visible: sheet.editor.keySection
                footer: sheet.editor.planFooter

                Picker {
                    objectName: "keyPicker"
                    visible: sheet.editor.keyPicker
                    label: qsTr("API key")
                    rows: sheet.editor.keyChoices
                    value: sheet.editor.keyChoice
                    onPicked: value => sheet.editor.keyChoice = value
                }
                Button {
                    id: signInButton

                    objectName: "planSignIn"
                    visible: !sheet.editor.keyPicker
                    flat: true
                    text: sheet.editor.signInTitle
                    onClicked: sheet.editor.signIn()
                    contentItem: SymbolLabel {
                        title: signInButton.text
                        systemImage: "person.badge.key"
                        color: Env.colors.accent
                    }
                }
            }

            FormSection {
                header: qsTr("What to do")
                footer: sheet.editor.goalFooter

                ScrollView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(3, Math.min(10, promptField.lineCount)) * 18 + 12

                    TextArea {
                        id: promptField

                        objectName: "promptField"
                        text: sheet.editor.prompt
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        selectByMouse: true
                        placeholderText: qsTr("For example: check disk space and summarise anything unusual")
                        KeyNavigation.priority: KeyNavigation.BeforeItem
                        KeyNavigation.tab: goalSwitch
                        onTextChanged: if (text !== sheet.editor.prompt) sheet.editor.prompt = text

                        background: Rectangle {
                            radius: 4
                            color: Env.colors.field
                            border.width: 0.5
                            border.color: Env.colors.separator
                        }
                    }
                }
                ThemedSwitch {
                    id: goalSwitch

                    objectName: "goalSwitch"
                    Layout.fillWidth: true
                    text: qsTr("Keep going until it's done")
                    checked: sheet.editor.asGoal
                    onToggled: sheet.editor.asGoal = checked
                }
            }

            FormSection {
                header: qsTr("When")

                Picker {
                    objectName: "repeatPicker"
                    label: qsTr("Repeat")
                    rows: sheet.editor.repeats
                    value: sheet.editor.repeatKind
                    onPicked: value => sheet.editor.repeatKind = value
                }
                Picker {
                    objectName: "minutesPicker"
                    visible: sheet.editor.repeatKind === "minutes"
                    label: qsTr("Every")
                    rows: sheet.editor.minuteChoices
                    value: sheet.editor.minutes
                    onPicked: value => sheet.editor.minutes = value
                }
                Picker {
                    objectName: "minutePicker"
                    visible: sheet.editor.repeatKind === "hourly"
                    label: qsTr("At minute")
                    rows: sheet.editor.minuteOfHourChoices
                    value: sheet.editor.minuteOfHour
                    onPicked: value => sheet.editor.minuteOfHour = value
                }
                Picker {
                    objectName: "weekdayPicker"
                    visible: sheet.editor.repeatKind === "weekly"
                    label: qsTr("On")
                    rows: sheet.editor.weekdays
                    value: sheet.editor.weekday
                    onPicked: value => sheet.editor.weekday = value
                }
                Picker {
                    objectName: "dayPicker"
                    visible: sheet.editor.repeatKind === "monthly"
                    label: qsTr("On day")
                    rows: sheet.editor.days
                    value: sheet.editor.dayOfMonth
                    onPicked: value => sheet.editor.dayOfMonth = value
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: sheet.editor.repeatKind !== "minutes" && sheet.editor.repeatKind !== "hourly"
                    spacing: 12

                    Label {
                        Layout.fillWidth: true
                        text: qsTr("At")
                    }
                    TextField {
                        objectName: "timeField"
                        implicitWidth: 70
                        text: sheet.editor.time
                        inputMask: "99:99"
                        onEditingFinished: {
                            sheet.editor.time = text
                            text = Qt.binding(() => sheet.editor.time)
                        }
                        Accessible.name: qsTr("At")
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Time zone")
                    }
                    Label {
                        objectName: "timeZone"
                        text: sheet.editor.timeZone
                        textFormat: Text.PlainText
                        color: Env.colors.secondaryText
                    }
                }
            }

            FormSection {
                footer: sheet.editor.runFooter

                Picker {
                    objectName: "permissionsPicker"
                    label: qsTr("Permissions")
                    rows: sheet.editor.permissionChoices
                    value: sheet.editor.permissions
                    onPicked: value => sheet.editor.permissions = value
                }
                ThemedSwitch {
                    objectName: "freshSwitch"
                    Layout.fillWidth: true
                    text: qsTr("New chat each run")
                    checked: sheet.editor.freshSession
                    onToggled: sheet.editor.freshSession = checked
                }
                ThemedSwitch {
                    objectName: "onSwitch"
                    Layout.fillWidth: true
                    text: qsTr("On")
                    checked: sheet.editor.scheduleEnabled
                    onToggled: sheet.editor.scheduleEnabled = checked
                }
            }

            FormSection {
                visible: sheet.editor.problem.length > 0

                SymbolLabel {
                    objectName: "problem"
                    Layout.fillWidth: true
                    title: sheet.editor.problem
                    systemImage: "exclamationmark.triangle.fill"
                    color: Env.colors.red
                }
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 12
            confirmTitle: qsTr("Save")
            confirmEnabled: sheet.editor.canSave && !sheet.editor.working
            onCancelled: sheet.dismiss()
            onConfirmed: sheet.editor.save()
        }
    }
}
