import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// The sheet that fixes a schedule's model and effort: what the schedule is, the agent options
// section (a spinner row while the agent's options load, then a picker per option), the last
// failed save, and Cancel and Save.
SheetChrome {
    id: sheet

    required property var editor
    signal cancelled()

    title: sheet.editor ? sheet.editor.title : ""
    sheetWidth: 560
    minimumHeight: 200

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true

            FormSection {
                Label {
                    objectName: "scheduleName"
                    Layout.fillWidth: true
                    text: sheet.editor ? sheet.editor.scheduleName : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "scheduleSummary"
                    Layout.fillWidth: true
                    text: sheet.editor ? sheet.editor.summary : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: Env.colors.secondaryText
                }
            }

            // The agent options section: no header, no footer.
            FormSection {
                objectName: "agentOptions"

                RowLayout {
                    objectName: "optionsLoading"
                    Layout.fillWidth: true
                    visible: sheet.editor !== null && !sheet.editor.options.loaded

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
                    model: sheet.editor ? sheet.editor.options.pickers : []

                    RowLayout {
                        id: pickerRow

                        required property var modelData

                        Layout.fillWidth: true

                        Label {
                            Layout.fillWidth: true
                            text: pickerRow.modelData.label
                            textFormat: Text.PlainText
                        }
                        ComboBox {
                            objectName: "picker:" + pickerRow.modelData.id
                            Layout.preferredWidth: 240
                            model: pickerRow.modelData.choices.map(c => c.name)
                            currentIndex: pickerRow.modelData.choices.findIndex(c => c.value === pickerRow.modelData.current)
                            onActivated: (index) => sheet.editor.options.pick(pickerRow.modelData.id,
                                                                              pickerRow.modelData.choices[index].value)
                        }
                    }
                }
            }

            FormSection {
                visible: sheet.editor !== null && sheet.editor.problem.length > 0

                SymbolLabel {
                    objectName: "problem"
                    Layout.fillWidth: true
                    title: sheet.editor ? sheet.editor.problem : ""
                    systemImage: "exclamationmark.triangle.fill"
                    color: Env.colors.red
                }
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 12
            confirmTitle: qsTr("Save")
            confirmEnabled: sheet.editor !== null && !sheet.editor.working
            onCancelled: sheet.cancelled()
            onConfirmed: sheet.editor.save()
        }
    }
}
