import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatActions

// The sheet that connects a chat to another chat, or edits a connection: the chat chooser, then,
// once a chat is chosen, the direction, what may travel, asking first, how long and relaying.
SheetChrome {
    id: sheet

    objectName: "connectChatSheet"

    // None when there is nothing to connect: the sheet is empty.
    property ConnectChatSheetModel model
    signal done()

    title: model ? model.title : ""
    sheetWidth: 540
    minimumHeight: 600
    fillsHeight: true
    initialFocus: searchField

    ColumnLayout {
        spacing: 0

        ScrollView {
            id: scroll

            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            ColumnLayout {
                objectName: "form"
                width: scroll.availableWidth
                spacing: 14
                visible: sheet.model !== null

                Item { Layout.preferredHeight: 4 }

                FormSection {
                    objectName: "requestSection"
                    visible: sheet.model !== null && sheet.model.requestLine.length > 0

                    SymbolLabel {
                        objectName: "requestLine"
                        Layout.fillWidth: true
                        systemImage: "link.badge.plus"
                        title: sheet.model ? sheet.model.requestLine : ""
                    }
                }

                FormSection {
                    objectName: "chooserSection"
                    header: sheet.model ? sheet.model.chooserHeader : ""

                    TextField {
                        id: searchField

                        objectName: "searchField"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Search chats")
                        text: sheet.model ? sheet.model.search : ""
                        onTextEdited: sheet.model.search = text
                        Keys.onDownPressed: chats.itemAt(0) && chats.itemAt(0).forceActiveFocus()
                        // Return takes the one chat the search leaves.
                        Keys.onReturnPressed: sheet.model.chooseOnlyMatch()
                        Keys.onEnterPressed: sheet.model.chooseOnlyMatch()
                    }

                    Repeater {
                        model: sheet.model ? sheet.model.groups : []

                        delegate: ColumnLayout {
                            id: group

                            required property var modelData

                            Layout.fillWidth: true
                            spacing: 2

                            SymbolLabel {
                                objectName: "serverNote"
                                visible: group.modelData.note.length > 0
                                Layout.fillWidth: true
                                systemImage: "arrow.down.circle"
                                title: group.modelData.note
                                color: Env.colors.secondaryText
                                font.pixelSize: 11
                            }

                            Repeater {
                                id: chats

                                model: group.modelData.chats

                                delegate: ItemDelegate {
                                    id: row

                                    required property var modelData

                                    objectName: "chatRow"
                                    Layout.fillWidth: true
                                    focusPolicy: Qt.StrongFocus
                                    onClicked: sheet.model.choose(row.modelData.serverID, row.modelData.sessionID)
                                    Keys.onReturnPressed: clicked()
                                    Keys.onSpacePressed: clicked()
                                    Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus()
                                    Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus()

                                    contentItem: RowLayout {
                                        spacing: 8

                                        ColumnLayout {
                                            Layout.fillWidth: true
                                            spacing: 2

                                            Label {
                                                objectName: "chatTitle"
                                                Layout.fillWidth: true
                                                text: row.modelData.title
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                maximumLineCount: 1
                                            }
                                            Label {
                                                Layout.fillWidth: true
                                                text: row.modelData.detail
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                color: Env.colors.secondaryText
                                                font.pixelSize: 11
                                            }
                                        }

                                        Symbol {
                                            objectName: "chosenMark"
                                            visible: row.modelData.chosen
                                            name: "checkmark"
                                            color: Env.colors.accent
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                FormSection {
                    objectName: "directionSection"
                    visible: sheet.model !== null && sheet.model.hasOther
                    footer: sheet.model ? sheet.model.directionFooter : ""

                    Label { text: qsTr("Direction") }
                    ThemedRadioButton {
                        objectName: "bothWays"
                        text: qsTr("Both ways")
                        checked: sheet.model !== null && sheet.model.bothWays
                        onToggled: if (checked) sheet.model.bothWays = true
                    }
                    ThemedRadioButton {
                        objectName: "thisWayOnly"
                        text: qsTr("This way only")
                        checked: sheet.model !== null && !sheet.model.bothWays
                        onToggled: if (checked) sheet.model.bothWays = false
                    }
                }

                FormSection {
                    objectName: "travelSection"
                    visible: sheet.model !== null && sheet.model.hasOther
                    header: qsTr("What can travel")
                    footer: qsTr("Up to 10 files of 25 MB each, read by the sending agent as it could itself.")

                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: qsTr("Messages"); Layout.fillWidth: true }
                        Label { text: qsTr("Always"); color: Env.colors.secondaryText }
                    }
                    ThemedSwitch {
                        objectName: "imagesToggle"
                        Layout.fillWidth: true
                        text: qsTr("Images")
                        checked: sheet.model !== null && sheet.model.images
                        onToggled: sheet.model.images = checked
                    }
                    ThemedSwitch {
                        objectName: "filesToggle"
                        Layout.fillWidth: true
                        text: qsTr("Files")
                        checked: sheet.model !== null && sheet.model.files
                        onToggled: sheet.model.files = checked
                    }
                }

                FormSection {
                    objectName: "askSection"
                    visible: sheet.model !== null && sheet.model.hasOther
                    footer: qsTr("A message from another chat never carries your authority: the agent treats it as from another agent, and its own approvals still apply.")

                    ThemedSwitch {
                        objectName: "askToggle"
                        Layout.fillWidth: true
                        text: qsTr("Ask me before each message")
                        checked: sheet.model !== null && sheet.model.ask
                        onToggled: sheet.model.ask = checked
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: qsTr("How long"); Layout.fillWidth: true }
                        ComboBox {
                            objectName: "durationPicker"
                            model: [qsTr("Until removed"), qsTr("1 hour"), qsTr("A day")]
                            currentIndex: sheet.model ? sheet.model.durationIndex : 0
                            onActivated: (index) => sheet.model.durationIndex = index
                        }
                    }
                }

                FormSection {
                    objectName: "relaySection"
                    visible: sheet.model !== null && sheet.model.hasOther
                    footer: sheet.model ? sheet.model.relayFooter : ""

                    ThemedSwitch {
                        objectName: "relayToggle"
                        Layout.fillWidth: true
                        text: sheet.model ? sheet.model.relayLabel : ""
                        checked: sheet.model !== null && sheet.model.relayed
                        onToggled: sheet.model.relayed = checked
                    }
                }

                Item { Layout.preferredHeight: 8 }
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            confirmTitle: sheet.model ? sheet.model.confirmTitle : ""
            confirmEnabled: sheet.model !== null && sheet.model.hasOther
            onCancelled: sheet.done()
            onConfirmed: if (sheet.model.save()) sheet.done()
        }
    }
}
