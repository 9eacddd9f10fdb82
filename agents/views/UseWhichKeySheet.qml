import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Agents

// The sheet that picks one of the user's keys for a provider, default first, or asks for a new
// one. It never closes itself: its presenter closes it from the list's signals.
SheetChrome {
    id: sheet

    required property UseWhichKey chooser

    title: qsTr("Use which key?")
    sheetWidth: 420
    minimumHeight: 300
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item { Layout.preferredHeight: 2 }

            FormSection {
                footer: sheet.chooser.footer

                Repeater {
                    model: sheet.chooser.rows

                    delegate: ItemDelegate {
                        id: keyRow

                        required property var modelData
                        required property int index

                        objectName: "key:" + modelData.label
                        Layout.fillWidth: true
                        padding: 2
                        background: null
                        onClicked: sheet.chooser.use(index)

                        contentItem: RowLayout {
                            spacing: 8

                            Symbol {
                                name: "key.fill"
                                size: 12
                                color: Env.colors.accent
                            }
                            Label {
                                Layout.fillWidth: true
                                text: keyRow.modelData.label
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                            }
                            Label {
                                visible: keyRow.modelData.isDefault
                                text: qsTr("Default")
                                font.pixelSize: 11
                                color: Env.colors.secondaryText
                            }
                            Label {
                                text: "•••• " + keyRow.modelData.last4
                                textFormat: Text.PlainText
                                font.family: Look.fixedFontFamily
                                font.pixelSize: 11
                                color: Env.colors.secondaryText
                            }
                        }
                    }
                }

                ItemDelegate {
                    objectName: "addNewKey"
                    Layout.fillWidth: true
                    padding: 2
                    background: null
                    onClicked: sheet.chooser.addNew()

                    contentItem: Label {
                        text: qsTr("Add a New Key…")
                        color: Env.colors.accent
                    }
                }
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 12
            onCancelled: sheet.chooser.cancel()
        }
    }
}
