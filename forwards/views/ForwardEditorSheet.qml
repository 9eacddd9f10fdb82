import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Forwards

// The sheet that creates a port forward or changes a saved one: the server (a new forward, two or
// more servers), what it does, its ports and who may connect, where it finally goes, its name and
// whether it starts with the app. Start or Done stores it; Cancel keeps nothing. The rules live in
// ForwardEditorModel; this lays them out.
SheetChrome {
    id: sheet

    // The app model (the engine's when not given).
    property var app: ForwardsEngine.app
    readonly property ForwardEditorModel editor: ForwardEditorModel {
        app: sheet.app
    }
    objectName: "forwardEditor"
    title: editor.sheetTitle
    // The first port: what a new forward needs typed first.
    initialFocus: ports.count > 0 && ports.itemAt(0) ? ports.itemAt(0).field : null
    sheetWidth: 540
    minimumHeight: 560
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The form's top inset under the sheet's title.
            Item { Layout.preferredHeight: 2 }

            RowLayout {
                objectName: "serverRow"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: sheet.editor.showsServerPicker
                spacing: 12

                Label {
                    text: qsTr("Server")
                }

                ComboBox {
                    objectName: "serverPicker"
                    Layout.fillWidth: true
                    model: sheet.editor.servers
                    textRole: "name"
                    currentIndex: sheet.editor.serverIndex
                    onActivated: index => sheet.editor.chooseServer(index)
                }
            }

            FormSection {
                header: qsTr("What it does")

                // Made once, read by position: the choice that has the keyboard keeps it as the
                // arrows change the kind.
                Repeater {
                    id: kinds

                    model: sheet.editor.kinds.length

                    ForwardKindChoice {
                        required property int index
                        readonly property var modelData: sheet.editor.kinds[index] || ({})

                        Layout.fillWidth: true
                        objectName: "kind:" + modelData.kind
                        title: modelData.title
                        explanation: modelData.explanation
                        chosen: modelData.chosen
                        onChoose: sheet.editor.choose(modelData.kind)
                        onStep: delta => {
                            const next = kinds.itemAt(index + delta)
                            if (next) {
                                next.forceActiveFocus(Qt.TabFocusReason)
                                next.choose()
                            }
                        }
                    }
                }
            }

            FormSection {
                objectName: "portsSection"

                // The rows are made once for each count of ports: a typed port changes the rows'
                // values, and a field being typed into stays with its keyboard focus.
                Repeater {
                    id: ports

                    model: sheet.editor.portRows.length

                    RowLayout {
                        required property int index
                        readonly property var modelData: sheet.editor.portRows[index] || ({})
                        readonly property alias field: portField

                        Layout.fillWidth: true
                        spacing: 12

                        Label {
                            objectName: "portLabel" + index
                            Layout.fillWidth: true
                            text: modelData.label
                            textFormat: Text.PlainText
                        }

                        TextField {
                            id: portField

                            objectName: "portField" + index
                            Layout.maximumWidth: 90
                            Layout.preferredWidth: 90
                            text: modelData.value
                            horizontalAlignment: TextInput.AlignRight
                            inputMethodHints: Qt.ImhDigitsOnly
                            Accessible.name: modelData.label
                            onTextEdited: sheet.editor.typePort(index, text)
                        }
                    }
                }

                ThemedSwitch {
                    objectName: "allowOthersSwitch"
                    Layout.fillWidth: true
                    text: sheet.editor.allowOthersLabel
                    checked: sheet.editor.allowOthers
                    onToggled: {
                        sheet.editor.setAllowOthers(checked)
                        checked = Qt.binding(() => sheet.editor.allowOthers)
                    }
                }
            }

            // The route, as the footer of the ports.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 6

                Symbol {
                    Layout.alignment: Qt.AlignTop
                    name: "arrow.right"
                    size: 12
                    color: Env.colors.text
                }

                TextEdit {
                    objectName: "routeLine"
                    Layout.fillWidth: true
                    text: sheet.editor.routeLine
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: Env.colors.text
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
            }

            FormSection {
                objectName: "advancedSection"
                visible: sheet.editor.showsAdvanced

                WideDisclosure {
                    objectName: "advanced"
                    Layout.fillWidth: true
                    title: qsTr("Advanced")
                    expanded: sheet.editor.advanced
                    onToggled: expanded => sheet.editor.advanced = expanded

                    RowLayout {
                        width: parent.width
                        spacing: 12

                        Label {
                            text: qsTr("Connect to")
                        }

                        ComboBox {
                            objectName: "connectToPicker"
                            Layout.fillWidth: true
                            model: [sheet.editor.thisMachineChoice, sheet.editor.otherMachineChoice]
                            currentIndex: sheet.editor.connectsToThisMachine ? 0 : 1
                            onActivated: index => sheet.editor.chooseThisMachine(index === 0)
                        }
                    }

                    FormField {
                        objectName: "machineField"
                        width: parent.width
                        visible: !sheet.editor.connectsToThisMachine
                        label: qsTr("Machine")
                        prompt: "db.internal"
                        monospaced: true
                        text: sheet.editor.machine
                        onEdited: text => sheet.editor.setMachine(text)
                    }
                }
            }

            FormSection {
                FormField {
                    objectName: "nameField"
                    Layout.fillWidth: true
                    label: qsTr("Name")
                    prompt: sheet.editor.namePrompt
                    text: sheet.editor.name
                    onEdited: text => sheet.editor.setName(text)
                }

                ThemedSwitch {
                    objectName: "startWithAppSwitch"
                    Layout.fillWidth: true
                    text: qsTr("Start when Vantle opens")
                    checked: sheet.editor.startAutomatically
                    onToggled: sheet.editor.setStartAutomatically(checked)
                }
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            confirmTitle: sheet.editor.confirmTitle
            confirmEnabled: sheet.editor.canSave
            // Both end the editing, which closes the sheet.
            onCancelled: sheet.editor.cancel()
            onConfirmed: sheet.editor.save()
        }
    }
}
