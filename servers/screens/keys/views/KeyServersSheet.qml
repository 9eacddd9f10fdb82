import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Keys

// The sheet that puts a key on the ticked servers or takes it off them, one server after another,
// each row showing its outcome; a removal refused as a possible lock-out offers "Remove Anyway".
// Closing it does not stop a run.
SheetChrome {
    id: sheet

    required property KeyServersForm form
    signal cancelled()

    title: form.title
    initialFocus: rows.count > 0 && rows.itemAt(0) ? rows.itemAt(0).choice : null
    sheetWidth: 500
    minimumHeight: 420
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true
            enabled: !sheet.form.working

            Item { Layout.preferredHeight: 2 }

            FormSection {
                objectName: "servers"
                footer: sheet.form.footer

                Label {
                    objectName: "emptyText"
                    visible: text.length > 0
                    text: sheet.form.emptyText
                    color: Env.colors.secondaryText
                }

                ColumnLayout {
                    id: rowsColumn

                    Layout.fillWidth: true
                    spacing: 10

                    Repeater {
                        id: rows

                        model: sheet.form.rows

                        delegate: ColumnLayout {
                            id: row

                            required property var modelData
                            readonly property alias choice: chosenBox

                            objectName: "serverRow"
                            Layout.fillWidth: true
                            spacing: 6

                            CheckBox {
                                id: chosenBox

                                objectName: "chosen"
                                Layout.fillWidth: true
                                checked: row.modelData.chosen
                                onToggled: sheet.form.setChosen(row.modelData.id, checked)
                                Accessible.name: row.modelData.name
                                contentItem: ColumnLayout {
                                    spacing: 2

                                    Label {
                                        text: row.modelData.name
                                        textFormat: Text.PlainText
                                    }
                                    Label {
                                        text: row.modelData.address
                                        textFormat: Text.PlainText
                                        font.pixelSize: 11
                                        color: Env.colors.secondaryText
                                    }
                                }
                            }

                            SymbolLabel {
                                objectName: "outcome"
                                Layout.fillWidth: true
                                visible: row.modelData.outcome === "done" || row.modelData.outcome === "failed"
                                systemImage: row.modelData.outcome === "done" ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
                                title: row.modelData.text
                                color: row.modelData.outcome === "done" ? Env.colors.green : Env.colors.red
                                font.pixelSize: 11
                            }

                            ColumnLayout {
                                objectName: "lockout"
                                Layout.fillWidth: true
                                visible: row.modelData.outcome === "lockout"
                                spacing: 4

                                SymbolLabel {
                                    Layout.fillWidth: true
                                    systemImage: "lock.trianglebadge.exclamationmark"
                                    title: row.modelData.text
                                    color: Env.colors.orange
                                    font.pixelSize: 11
                                }
                                Button {
                                    objectName: "removeAnyway"
                                    flat: true
                                    text: qsTr("Remove Anyway")
                                    font.pixelSize: 11
                                    palette.buttonText: Env.colors.red
                                    onClicked: sheet.form.removeAnyway(row.modelData.id)
                                }
                            }
                        }
                    }
                }
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 12
            cancelTitle: sheet.form.cancelTitle
            confirmTitle: sheet.form.confirmTitle
            confirmEnabled: sheet.form.canRun
            onCancelled: sheet.cancelled()
            onConfirmed: sheet.form.run()
        }
    }
}
