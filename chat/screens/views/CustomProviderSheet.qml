import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatActions

// The sheet that turns a server's custom provider on or changes it: its name, address and key
// (left empty on a change, the stored key stays). It closes itself once saved.
SheetChrome {
    id: sheet

    required property CustomProviderForm form
    signal cancelled()

    title: qsTr("Custom Provider")
    sheetWidth: 460
    minimumHeight: 300
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true
            enabled: !sheet.form.saving

            Item { Layout.preferredHeight: 2 }

            FormSection {
                footer: sheet.form.footer

                FormField {
                    objectName: "providerName"
                    Layout.fillWidth: true
                    label: qsTr("Name")
                    prompt: qsTr("Required")
                    text: sheet.form.name
                    onEdited: text => sheet.form.name = text
                }
                FormField {
                    objectName: "providerAddress"
                    Layout.fillWidth: true
                    label: qsTr("Address")
                    prompt: "https://gateway.example.com/api/proxy/v1"
                    text: sheet.form.address
                    onEdited: text => sheet.form.address = text
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Label {
                        text: qsTr("Key")
                    }
                    TextField {
                        objectName: "providerKeyField"
                        Layout.fillWidth: true
                        echoMode: TextInput.Password
                        placeholderText: sheet.form.keyPrompt
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase
                        text: sheet.form.key
                        onTextEdited: sheet.form.key = text
                    }
                }
                SymbolLabel {
                    objectName: "providerProblem"
                    Layout.fillWidth: true
                    visible: sheet.form.problem.length > 0
                    title: sheet.form.problem
                    systemImage: "exclamationmark.triangle.fill"
                    color: Env.colors.orange
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8

            BusyIndicator {
                implicitWidth: 18
                implicitHeight: 18
                visible: sheet.form.saving
                running: visible
            }
            SheetButtons {
                Layout.fillWidth: true
                confirmTitle: sheet.form.saving ? "" : sheet.form.confirmTitle
                confirmEnabled: sheet.form.valid && !sheet.form.saving
                onCancelled: sheet.cancelled()
                onConfirmed: sheet.form.save()
            }
        }
    }
}
