import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Schedules
import Vantle.ChatActions
import Vantle.SchedulesPage

// The Settings window's Schedules page: the schedules each saved server's daemon keeps, one section
// per server under its name, each row with the schedule row, the chat a repeat repeats in, and its
// actions (in the row's menu and its context menu): Run Now, Pause or Resume, Edit…, Delete….
// Edit opens a chat repeat's repeat editor, else the schedule editor. While no daemon lists a
// schedule, a note says how to make one.
Item {
    id: page

    objectName: "schedulesPage"

    // A row's action: its symbol beside its title, red when it destroys.
    component ActionItem: MenuItem {
        id: item

        property string symbol
        property bool destructive: false

        contentItem: SymbolLabel {
            title: item.text
            systemImage: item.symbol
            color: item.destructive ? Env.colors.red : Env.colors.text
        }
    }

    SchedulesListModel {
        id: schedules

        objectName: "schedulesModel"
    }

    ThemedForm {
        objectName: "scheduleList"
        anchors.fill: parent
        visible: schedules.sections.length > 0

        Item { Layout.preferredHeight: 4 }

        Repeater {
            model: schedules.sections

            FormSection {
                id: section

                required property var modelData

                objectName: "scheduleSection:" + modelData.serverName
                header: modelData.serverName

                Repeater {
                    model: section.modelData.schedules

                    RowLayout {
                        id: row

                        required property var modelData

                        objectName: "schedule:" + modelData.id
                        Layout.fillWidth: true
                        spacing: 8

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            ScheduleRow {
                                Layout.fillWidth: true
                                name: row.modelData.name
                                symbol: row.modelData.symbol
                                subtitle: row.modelData.subtitle
                                failed: row.modelData.failed
                                enabled: row.modelData.enabled
                            }
                            Label {
                                objectName: "scheduleChatLine"
                                Layout.fillWidth: true
                                // Under the name, past the row's symbol.
                                Layout.leftMargin: 22
                                visible: row.modelData.chatLine.length > 0
                                text: row.modelData.chatLine
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: 11
                                color: Env.colors.secondaryText
                            }
                        }

                        ToolButton {
                            id: more

                            objectName: "scheduleMore"
                            flat: true
                            Accessible.name: row.modelData.moreLabel
                            onClicked: actions.popup(more, 0, more.height)
                            contentItem: Symbol {
                                name: "ellipsis.circle"
                                size: 15
                                color: Env.colors.secondaryText
                            }
                        }

                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: (point) => actions.popup(row, point.position.x, point.position.y)
                        }

                        Menu {
                            id: actions

                            objectName: "scheduleActions"

                            ActionItem {
                                objectName: "runNow"
                                text: qsTr("Run Now")
                                symbol: "play"
                                onTriggered: schedules.runNow(row.modelData.serverID, row.modelData.id)
                            }
                            ActionItem {
                                objectName: "pauseOrResume"
                                text: row.modelData.pauseTitle
                                symbol: row.modelData.pauseSymbol
                                onTriggered: schedules.togglePaused(row.modelData.serverID, row.modelData.id)
                            }
                            ActionItem {
                                objectName: "editSchedule"
                                text: qsTr("Edit…")
                                symbol: "pencil"
                                onTriggered: schedules.edit(row.modelData.serverID, row.modelData.id)
                            }
                            MenuSeparator {}
                            ActionItem {
                                objectName: "deleteSchedule"
                                text: qsTr("Delete…")
                                symbol: "trash"
                                destructive: true
                                onTriggered: schedules.askDelete(row.modelData.serverID, row.modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }

    ContentUnavailable {
        objectName: "noSchedules"
        anchors.centerIn: parent
        visible: schedules.sections.length === 0
        title: qsTr("No schedules")
        systemImage: "calendar"
        description: qsTr("To repeat a message, turn on Repeat beside Goal in a chat's composer. Its schedule shows here too.")
    }

    // A chat repeat's editor.
    SheetPopup {
        objectName: "repeatEditorSheet"
        visible: schedules.repeatEditor !== null
        onClosed: schedules.closeEditor()
        width: 420
        height: 460

        contentItem: Loader {
            active: schedules.repeatEditor !== null
            sourceComponent: RepeatEditorView {
                editor: schedules.repeatEditor
                onDismiss: schedules.closeEditor()
            }
        }
    }

    // Any other schedule's editor.
    SheetPopup {
        objectName: "scheduleEditorSheet"
        visible: schedules.scheduleEditor !== null
        onClosed: schedules.closeEditor()
        width: contentItem.implicitWidth
        height: contentItem.implicitHeight

        contentItem: Loader {
            active: schedules.scheduleEditor !== null
            sourceComponent: ScheduleEditorSheet {
                editor: schedules.scheduleEditor
                serverID: schedules.editingServerID
                onDismiss: schedules.closeEditor()
            }
        }
    }

    AppDialog {
        objectName: "deleteConfirmation"
        // A set width: the title and the button row would otherwise size each other.
        width: 360
        visible: schedules.deleting
        title: schedules.deleteTitle
        onClosed: schedules.cancelDelete()

        // The schedule's name is the daemon's text: shown as it is, never as markup.
        header: Label {
            objectName: "deleteTitle"
            text: schedules.deleteTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.weight: Font.DemiBold
            padding: 12
            bottomPadding: 0
        }

        contentItem: Label {
            text: schedules.deleteMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "cancelDelete"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "confirmDelete"
                text: qsTr("Delete Schedule")
                palette.buttonText: Env.colors.red
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: schedules.confirmDelete()
            }
        }
    }
}
