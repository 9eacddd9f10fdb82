import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Agents

// The sheet that adds an API key to the user's library: the key, its name, its provider and
// whether it becomes the provider's default. It closes itself (finished) after a successful add.
SheetChrome {
    id: sheet

    required property AddApiKeyForm form
    signal cancelled()

    title: qsTr("Add API Key")
    initialFocus: keyField
    sheetWidth: 480
    minimumHeight: 380
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item { Layout.preferredHeight: 2 }

            FormSection {
                footer: qsTr("From the provider's console, for example console.anthropic.com. It's kept in the desktop keyring on this computer.")

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Label {
                        text: qsTr("Key")
                    }
                    TextField {
                        id: keyField

                        objectName: "keyField"
                        Layout.fillWidth: true
                        echoMode: TextInput.Password
                        placeholderText: qsTr("Paste it here")
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase
                        text: sheet.form.value
                        onTextEdited: sheet.form.value = text
                    }
                }
            }

            FormSection {
                footer: qsTr("A chat offers each provider's default key first. Vantle sends a key to a server only when you choose it.")

                FormField {
                    objectName: "nameField"
                    Layout.fillWidth: true
                    label: qsTr("Name")
                    prompt: sheet.form.namePrompt
                    text: sheet.form.label
                    onEdited: text => sheet.form.label = text
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Label {
                        objectName: "pickerTitle"
                        Layout.fillWidth: true
                        text: sheet.form.pickerTitle
                        wrapMode: Text.Wrap
                    }
                    ComboBox {
                        objectName: "providerPicker"
                        model: sheet.form.providers
                        textRole: "name"
                        valueRole: "envName"
                        currentIndex: sheet.form.providerIndex
                        onActivated: index => sheet.form.pick(index)
                    }
                }

                ThemedSwitch {
                    objectName: "defaultToggle"
                    text: qsTr("Use by default")
                    checked: sheet.form.makeDefault
                    onToggled: sheet.form.makeDefault = checked
                }
            }

            FormSection {
                visible: sheet.form.problem.length > 0

                SymbolLabel {
                    objectName: "problem"
                    systemImage: "exclamationmark.triangle.fill"
                    title: sheet.form.problem
                    color: Env.colors.red
                }
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 12
            confirmTitle: qsTr("Add")
            confirmEnabled: sheet.form.canAdd
            onCancelled: sheet.cancelled()
            onConfirmed: sheet.form.add()
        }
    }
}
