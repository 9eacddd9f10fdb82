import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Snippets

// The sheet that makes or changes a snippet: name, command (with the hint under it), whether it
// runs right away, a note, and where it is offered. Save or Done stores it; Cancel keeps nothing.
SheetChrome {
    id: sheet

    property var snippet: ({})
    readonly property SnippetEditorModel editor: SnippetEditorModel {
        snippet: sheet.snippet
        onDismiss: sheet.dismiss()
    }
    signal dismiss()

    objectName: "snippetEditor"
    title: editor.title
    initialFocus: nameField.field
    sheetWidth: 520
    minimumHeight: 520
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The form's top inset under the sheet's title.
            Item { Layout.preferredHeight: 2 }

            FormSection {
                footer: ""

                FormField {
                    id: nameField

                    objectName: "nameField"
                    Layout.fillWidth: true
                    label: qsTr("Name")
                    prompt: qsTr("Restart nginx")
                    text: sheet.editor.name
                    onEdited: text => sheet.editor.name = text
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    Label {
                        text: qsTr("Command")
                        font.pixelSize: 11
                        color: Env.colors.secondaryText
                    }

                    ScrollView {
                        Layout.fillWidth: true
                        Layout.minimumHeight: 70
                        Layout.maximumHeight: 160
                        Layout.preferredHeight: Math.max(70, Math.min(160, commandEdit.implicitHeight))

                        TextArea {
                            id: commandEdit

                            objectName: "commandField"
                            text: sheet.editor.command
                            textFormat: TextEdit.PlainText
                            font.family: Look.fixedFontFamily
                            font.pixelSize: 13
                            wrapMode: TextEdit.WrapAnywhere
                            selectByMouse: true
                            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                            onTextChanged: if (text !== sheet.editor.command) sheet.editor.command = text
                            // Tab moves on, as in the other fields: a tab typed here would be an
                            // invisible part of the command.
                            KeyNavigation.priority: KeyNavigation.BeforeItem
                            KeyNavigation.tab: runSwitch
                            KeyNavigation.backtab: nameField.field

                            background: Rectangle {
                                radius: 4
                                color: Env.colors.field
                                border.width: 0.5
                                border.color: Env.colors.separator
                            }
                        }
                    }
                }

                ThemedSwitch {
                    id: runSwitch

                    objectName: "runSwitch"
                    Layout.fillWidth: true
                    text: qsTr("Run right away (press Return)")
                    checked: sheet.editor.run
                    onToggled: sheet.editor.run = checked
                }
            }

            // The command's hint: the secret warning, else the placeholders it asks for.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: -8
                spacing: 6

                Symbol {
                    Layout.alignment: Qt.AlignTop
                    visible: sheet.editor.hintWarns
                    name: "exclamationmark.shield"
                    size: 12
                    color: Env.colors.orange
                }

                Label {
                    objectName: "commandHint"
                    Layout.fillWidth: true
                    text: sheet.editor.hint
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: sheet.editor.hintWarns ? Env.colors.orange : Env.colors.secondaryText
                }
            }

            FormSection {
                header: qsTr("Note")

                TextArea {
                    objectName: "noteField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("What it does, or when to use it")
                    text: sheet.editor.note
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    Layout.maximumHeight: 4 * font.pixelSize * 1.5 + topPadding + bottomPadding
                    onTextChanged: if (text !== sheet.editor.note) sheet.editor.note = text
                }
            }

            FormSection {
                header: qsTr("Where")

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Label {
                        text: qsTr("Offered on")
                    }

                    ComboBox {
                        objectName: "scopePicker"
                        Layout.fillWidth: true
                        model: sheet.editor.scopes
                        currentIndex: sheet.editor.scope
                        onActivated: index => sheet.editor.scope = index
                    }
                }

                Label {
                    objectName: "noTagsNote"
                    Layout.fillWidth: true
                    visible: sheet.editor.scope === 1 && sheet.editor.tagChoices.length === 0
                    text: qsTr("Your servers don't have tags yet. Add them on a server's page.")
                    wrapMode: Text.Wrap
                    color: Env.colors.secondaryText
                }

                Repeater {
                    model: sheet.editor.scope === 1 ? sheet.editor.tagChoices : []

                    ThemedSwitch {
                        required property var modelData
                        required property int index

                        objectName: "tagChoice" + index
                        Layout.fillWidth: true
                        text: modelData.tag
                        checked: modelData.on
                        onToggled: sheet.editor.setTag(modelData.tag, checked)
                    }
                }

                Repeater {
                    model: sheet.editor.scope === 2 ? sheet.editor.serverChoices : []

                    ThemedSwitch {
                        required property var modelData
                        required property int index

                        objectName: "serverChoice" + index
                        Layout.fillWidth: true
                        text: modelData.name
                        checked: modelData.on
                        onToggled: sheet.editor.setServer(modelData.id, checked)
                    }
                }
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            confirmTitle: sheet.editor.confirmTitle
            confirmEnabled: sheet.editor.canSave
            onCancelled: sheet.dismiss()
            onConfirmed: sheet.editor.save()
        }
    }
}
