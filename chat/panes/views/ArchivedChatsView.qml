import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatActions
import Vantle.ChatPanes

// The sheet of archived chats: every saved server's archived chats under its name, searched by
// title; a row opens the chat, Restore brings it back to the chat list, Delete… asks, and a right
// click offers the chat's menu. The lists are asked for each time the sheet comes on screen.
Item {
    id: sheet

    signal dismiss()

    objectName: "archivedChats"
    implicitWidth: chrome.implicitWidth
    implicitHeight: chrome.implicitHeight

    ArchivedChatsModel { id: archive }
    ActionHost { id: actions }

    Component.onCompleted: archive.load()

    SheetChrome {
        id: chrome

        anchors.fill: parent
        title: qsTr("Archived Chats")
        sheetWidth: 560
        minimumHeight: 480
        fillsHeight: true

        Item {
            implicitHeight: column.implicitHeight + 30

            ColumnLayout {
                id: column

                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                anchors.topMargin: 10
                anchors.bottomMargin: 20
                spacing: 8

                TextField {
                    objectName: "archiveSearch"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Search archived chats")
                    text: archive.search
                    onTextEdited: archive.search = text
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    implicitHeight: 360

                    ListView {
                        id: list

                        objectName: "archiveList"
                        anchors.fill: parent
                        clip: true
                        model: archive.sections
                        spacing: 12
                        delegate: Column {
                            required property var modelData

                            width: list.width
                            spacing: 2

                            Label {
                                objectName: "archiveServer:" + modelData.name
                                text: modelData.name
                                textFormat: Text.PlainText
                                font.bold: true
                                color: Env.colors.secondaryText
                            }

                            Repeater {
                                model: modelData.rows

                                delegate: Item {
                                    id: row

                                    required property var modelData
                                    readonly property string serverID: parent.modelData ? parent.modelData.serverID : ""

                                    objectName: "archiveRow:" + modelData.title
                                    width: list.width
                                    height: 44

                                    MouseArea {
                                        anchors.fill: parent
                                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                                        onClicked: mouse => {
                                            if (mouse.button === Qt.RightButton && actions.host) {
                                                const menu = chatMenu.createObject(row, {
                                                    host: actions.host,
                                                    entries: actions.host.chatMenu(row.serverID, row.modelData.id, true, false)
                                                })
                                                menu.closed.connect(() => menu.destroy())
                                                menu.popup()
                                                return
                                            }
                                            archive.open(row.serverID, row.modelData.id)
                                            sheet.dismiss()
                                        }
                                    }

                                    RowLayout {
                                        anchors.fill: parent
                                        spacing: 10

                                        Column {
                                            Layout.fillWidth: true
                                            spacing: 2
                                            Label {
                                                width: parent.width
                                                text: row.modelData.title
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                color: Env.colors.text
                                            }
                                            Label {
                                                visible: row.modelData.archived.length > 0
                                                text: row.modelData.archived
                                                font.pixelSize: 11
                                                color: Env.colors.secondaryText
                                            }
                                        }
                                        Button {
                                            objectName: "restore"
                                            flat: true
                                            text: qsTr("Restore")
                                            onClicked: archive.restore(row.serverID, row.modelData.id, actions.host)
                                        }
                                        Button {
                                            objectName: "delete"
                                            flat: true
                                            text: qsTr("Delete…")
                                            palette.buttonText: Env.colors.red
                                            onClicked: archive.remove(row.serverID, row.modelData.id, actions.host)
                                        }
                                    }
                                }
                            }
                        }
                    }

                    ContentUnavailable {
                        objectName: "archiveEmpty"
                        anchors.centerIn: parent
                        visible: archive.empty
                        title: archive.emptyTitle
                        systemImage: "archivebox"
                        description: archive.emptyDescription
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    ThemedPrimaryButton {
                        objectName: "archiveDone"
                        text: qsTr("Done")
                        onClicked: sheet.dismiss()
                    }
                }
            }
        }
    }

    Component {
        id: chatMenu

        ActionMenu {}
    }

    Loader {
        active: actions.host !== null
        sourceComponent: SessionActionPresenter { host: actions.host }
    }
}
