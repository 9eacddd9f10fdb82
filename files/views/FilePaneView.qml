import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Qt.labs.qmlmodels
import Vantle.Ui
import Vantle.Files

// One pane of a files view: its header, the problem bar while its listing failed, and the table
// of the folder's entries (a TableView over the pane's model, so a folder of any size scrolls
// without laying out every row), with its row menu, rename field, keys, drags and drops, and the
// delete question.
Rectangle {
    id: paneView

    required property FilePane pane
    required property PaneCommands commands
    property bool isActive: false
    property var servers: []
    signal activate()
    signal goTo()

    function openRowMenu(ids) {
        rowMenu.commands = commands.menuFor(ids).commands
        rowMenu.popup()
    }

    // A drag started on a row: the private reference for panes; for other programs this
    // computer's files, or the row's own server file copied to this computer. Returns when the
    // drag is over.
    function startDrag(source, rowID) {
        PaneDrag.start(source, commands, rowID)
    }

    color: isActive ? Qt.rgba(Env.colors.accent.r, Env.colors.accent.g, Env.colors.accent.b, 0.04) : "transparent"

    PaneTableModel {
        id: rows

        pane: paneView.pane
        plainTheme: Env.themeColor === "neutral"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PaneHeader {
            Layout.fillWidth: true
            pane: paneView.pane
            commands: paneView.commands
            servers: paneView.servers
            onGoTo: paneView.goTo()
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Env.colors.separator
        }

        // The problem bar: what failed, and the ways on.
        Rectangle {
            objectName: "problemBar"
            Layout.fillWidth: true
            visible: rows.problemText.length > 0
            implicitHeight: problemRow.implicitHeight + 16
            color: Qt.rgba(Env.colors.orange.r, Env.colors.orange.g, Env.colors.orange.b, 0.08)

            RowLayout {
                id: problemRow

                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8

                Symbol {
                    name: "exclamationmark.triangle.fill"
                    color: Env.colors.orange
                    size: 13
                }
                Label {
                    objectName: "problemText"
                    Layout.fillWidth: true
                    text: rows.problemText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                FilesButton {
                    objectName: "chooseThisFolder"
                    visible: paneView.pane !== null && paneView.pane.needsAccess
                    text: qsTr("Choose This Folder…")
                    onClicked: folderDialog.open()
                }
                FilesButton {
                    objectName: "logIn"
                    visible: paneView.commands !== null && paneView.commands.offersLogIn && !paneView.pane.needsAccess
                    text: qsTr("Log In…")
                    onClicked: paneView.commands.logIn()
                }
                FilesButton {
                    objectName: "chooseFolder"
                    visible: paneView.pane !== null && !paneView.pane.onServer && !paneView.pane.needsAccess
                    text: qsTr("Choose a Folder…")
                    onClicked: folderDialog.open()
                }
                FilesButton {
                    objectName: "openAsAdmin"
                    visible: paneView.pane !== null && paneView.pane.offersAdmin && !paneView.pane.needsAccess
                    text: qsTr("Open as Administrator…")
                    onClicked: paneView.pane.askAdminForFolder()
                }
                FilesButton {
                    objectName: "tryAgain"
                    visible: paneView.pane !== null && !paneView.pane.needsAccess
                    enabled: paneView.pane !== null && !paneView.pane.loading
                    text: qsTr("Try Again")
                    onClicked: paneView.pane.tryAgain()
                }
            }
        }

        // The column titles; a click sorts (ascending, descending, the listing order).
        Row {
            id: titles

            objectName: "columnTitles"
            Layout.fillWidth: true
            height: 24

            Repeater {
                model: 4

                Rectangle {
                    required property int index

                    objectName: "columnTitle_" + index
                    width: rows.columnWidth(index, table.width)
                    height: titles.height
                    visible: width > 0
                    color: "transparent"
                    clip: true

                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 8
                        text: rows.columnTitle(parent.index)
                              + (rows.sortColumn === ["name", "size", "modified", "mode"][parent.index]
                                 ? (rows.sortAscending ? "  ▲" : "  ▼") : "")
                        color: Env.colors.secondaryText
                        font.pixelSize: 11
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Env.colors.separator
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: rows.headerClicked(parent.index)
                    }
                }
            }
        }

        TableView {
            id: table

            objectName: "paneTable"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: rows
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            columnWidthProvider: column => rows.columnWidth(column, width)
            rowHeightProvider: () => 24
            onWidthChanged: forceLayout()
            ScrollBar.vertical: ScrollBar {}

            onActiveFocusChanged: if (activeFocus) paneView.activate()

            // The name column's cells show the entry's symbol and name, or the rename field; the
            // others one line of text. Cells are reused as rows scroll.
            delegate: DelegateChooser {
                DelegateChoice {
                    column: 0

                    PaneCell {
                        id: nameCell

                        required property string symbol
                        required property bool accent
                        required property bool renaming

                        tableView: table
                        rowsModel: rows
                        host: paneView
                        dragItem: dragProxy

                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 8
                            width: 18
                            height: 16
                            name: nameCell.symbol
                            size: 14
                            color: nameCell.accent && !(nameCell.selected && table.activeFocus) ? Env.colors.accent : nameCell.textColor
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 32
                            width: nameCell.width - 36
                            visible: !nameCell.renaming
                            text: nameCell.display
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: nameCell.textColor
                            font.pixelSize: 13
                        }
                        // The rename field, in place of the name: Return commits, Escape cancels,
                        // leaving it commits.
                        Loader {
                            active: nameCell.renaming
                            x: 28
                            width: nameCell.width - 32
                            anchors.verticalCenter: parent.verticalCenter
                            sourceComponent: TextField {
                                objectName: "renameField"
                                placeholderText: qsTr("Name")
                                text: paneView.pane.newName
                                selectByMouse: true
                                Component.onCompleted: forceActiveFocus()
                                onTextEdited: paneView.pane.newName = text
                                onAccepted: paneView.commands.commitRename()
                                onActiveFocusChanged: if (!activeFocus) paneView.commands.commitRename()
                                Keys.onEscapePressed: paneView.commands.cancelRename()
                            }
                        }
                    }
                }
                DelegateChoice {
                    PaneCell {
                        id: textCell

                        tableView: table
                        rowsModel: rows
                        host: paneView
                        dragItem: dragProxy

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 8
                            width: textCell.width - 12
                            text: textCell.display
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: textCell.textColor
                            font.family: textCell.column === 3 ? "monospace" : Qt.application.font.family
                            font.pixelSize: 11
                        }
                    }
                }
            }

            // The empty area below the rows: its menu offers New Folder and Refresh.
            MouseArea {
                z: -1
                width: table.width
                height: Math.max(table.height, table.contentHeight)
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressed: event => {
                    table.forceActiveFocus()
                    paneView.activate()
                    if (event.button === Qt.RightButton) {
                        paneView.openRowMenu([])
                    } else {
                        rows.clearSelection()
                    }
                }
            }

            Keys.onPressed: event => {
                const control = (event.modifiers & Qt.ControlModifier) !== 0
                if (event.key === Qt.Key_Space) {
                    event.accepted = paneView.commands.spacePressed()
                } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = paneView.commands.returnPressed()
                } else if (event.key === Qt.Key_Backspace || event.key === Qt.Key_Delete) {
                    event.accepted = paneView.commands.deletePressed(control)
                } else if (event.key === Qt.Key_Up && !control) {
                    table.positionViewAtRow(rows.moveSelection(-1, event.modifiers & Qt.ShiftModifier), TableView.Contain)
                    event.accepted = true
                } else if (event.key === Qt.Key_Down && !control) {
                    table.positionViewAtRow(rows.moveSelection(1, event.modifiers & Qt.ShiftModifier), TableView.Contain)
                    event.accepted = true
                } else if (control && event.key === Qt.Key_A) {
                    rows.selectAll()
                    event.accepted = true
                } else if (control && event.key === Qt.Key_C) {
                    paneView.commands.copySelection()
                    event.accepted = true
                } else if (control && event.key === Qt.Key_V) {
                    paneView.commands.paste()
                    event.accepted = true
                }
            }

            // What a cell's mouse moves while a press becomes a drag.
            Item {
                id: dragProxy
            }
        }
    }

    // Drops: rows of a pane (moved while Alt is held), or files of the desktop's file manager.
    DropArea {
        objectName: "dropArea"
        anchors.fill: parent
        onEntered: drag => {
            if (!paneView.commands.acceptsDrop())
                drag.accepted = false
        }
        onDropped: drop => {
            const ref = FilesWords.fileReferenceType()
            if (drop.formats.indexOf(ref) >= 0) {
                paneView.commands.dropRows(drop.getDataAsString(ref), FilesWords.altHeld())
                drop.accept(Qt.CopyAction)
            } else if (drop.hasUrls) {
                paneView.commands.dropFiles(drop.urls)
                drop.accept(Qt.CopyAction)
            }
        }
    }

    // The preview of one file: a picture, the start of a text, or its name with Open.
    AppDialog {
        objectName: "previewSheet"
        visible: paneView.commands !== null && paneView.commands.previewing.toString().length > 0
        title: paneView.commands ? FilesWords.fileNameOf(paneView.commands.previewing) : ""
        width: 720
        height: 520
        standardButtons: Dialog.Close
        onClosed: if (paneView.commands) paneView.commands.closePreview()

        Item {
            anchors.fill: parent

            Image {
                objectName: "previewImage"
                anchors.fill: parent
                visible: paneView.commands !== null && paneView.commands.previewKind === "image"
                source: visible ? paneView.commands.previewPicture : ""
                // A large picture is read at the size it is shown, not whole.
                sourceSize.width: 1440
                sourceSize.height: 1040
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
            ScrollView {
                anchors.fill: parent
                visible: paneView.commands !== null && paneView.commands.previewKind === "text"

                TextArea {
                    objectName: "previewText"
                    readOnly: true
                    text: parent.visible ? paneView.commands.previewText : ""
                    textFormat: TextEdit.PlainText
                    font.family: "monospace"
                }
            }
            FilesButton {
                anchors.centerIn: parent
                visible: paneView.commands !== null && paneView.commands.previewKind === "other"
                text: qsTr("Open")
                symbol: "arrow.up.forward.app"
                onClicked: FilesWords.openLocal(paneView.commands.previewing)
            }
        }
    }

    AppDialog {
        objectName: "previewNote"
        visible: paneView.commands !== null && paneView.commands.previewNote.length > 0
        title: qsTr("Can't preview it")
        returnAccepts: true
        standardButtons: Dialog.Ok
        onClosed: if (paneView.commands) paneView.commands.dismissPreviewNote()

        Label {
            text: paneView.commands ? paneView.commands.previewNote : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            width: 320
        }
    }

    FolderDialog {
        id: folderDialog

        onAccepted: paneView.commands.chooseLocalFolder(selectedFolder)
    }

    FileCommandMenu {
        id: rowMenu

        objectName: "rowMenu"
        onChosen: action => paneView.commands.menu.run(action)
    }

    AppDialog {
        objectName: "deleteDialog"
        visible: paneView.commands !== null && paneView.commands.asksDelete
        title: paneView.commands ? paneView.commands.deleteTitle : ""
        onRejected: paneView.commands.cancelDelete()

        Label {
            text: paneView.commands ? paneView.commands.deleteMessage : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            width: 320
        }

        footer: DialogButtonBox {
            Button {
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "confirmDelete"
                text: qsTr("Delete")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: paneView.commands.confirmDelete()
            }
        }
    }

    AdminSheets {
        pane: paneView.pane
    }

    Loader {
        active: paneView.commands !== null && paneView.commands.info !== null
        sourceComponent: Item {
            FileInfoSheet {
                visible: true
                info: paneView.commands.info
                onDismissed: paneView.commands.closeInfo()
            }
        }
    }

    AppDialog {
        objectName: "failureAlert"
        visible: paneView.pane !== null && paneView.pane.failureTitle.length > 0
        title: paneView.pane ? paneView.pane.failureTitle : ""
        returnAccepts: true
        standardButtons: Dialog.Ok
        onClosed: if (paneView.pane) paneView.pane.dismissFailure()

        Label {
            text: paneView.pane ? paneView.pane.failureMessage : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            width: 320
        }
    }
}
