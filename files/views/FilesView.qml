import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Files

// One saved files view: two panes side by side (one, the right, beside a chat whose side pane is
// narrow), the bar of file commands for the active pane with the hidden-files and transfers
// controls, the transfer list, the note of the last transfer, the name-conflict prompt, the "Go
// to Folder" question and the window's keys. Its own window, the main window and a chat's side
// pane host it.
Item {
    id: view

    property string itemID
    property bool followsSelection: false
    property bool inChatPane: false
    property bool chatPaneExpanded: false
    property string chatID
    property string chatServerID
    readonly property alias model: files

    objectName: "filesView"
    implicitWidth: files.minimumWidth
    implicitHeight: files.minimumHeight

    FilesViewModel {
        id: files

        itemID: view.itemID
        followsSelection: view.followsSelection
        inChatPane: view.inChatPane
        chatPaneExpanded: view.chatPaneExpanded
        availableWidth: view.width
        chatID: view.chatID
        chatServerID: view.chatServerID
    }

    BusyIndicator {
        objectName: "loadingFiles"
        anchors.centerIn: parent
        visible: !files.loaded && !files.closed
        running: visible
    }

    ContentUnavailable {
        objectName: "filesClosed"
        anchors.centerIn: parent
        visible: files.closed
        title: files.closedTitle
        systemImage: "folder"
        description: files.closedText
        maximumTextWidth: Math.max(120, view.width - 32)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: files.loaded && !files.closed

        // The title row (not beside a chat): the view's name, its server, Go to Folder and Close.
        RowLayout {
            objectName: "titleRow"
            visible: !view.inChatPane
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 8
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            spacing: 8

            TextField {
                id: titleField

                objectName: "filesTitle"
                Layout.preferredWidth: Math.max(120, Math.min(320, contentWidth + 24))
                text: files.title
                font.bold: true
                background: null
                enabled: files.hasItem
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Rename these Files")
                onEditingFinished: if (text !== files.title) files.rename(text)
            }
            Label {
                objectName: "filesSubtitle"
                text: files.subtitle
                textFormat: Text.PlainText
                color: Env.colors.secondaryText
            }
            Item {
                Layout.fillWidth: true
            }
            FilesButton {
                objectName: "goToFolderButton"
                iconOnly: true
                text: qsTr("Go to Folder…")
                symbol: "arrow.right.circle"
                help: qsTr("Go to a folder by its path (Ctrl+Shift+G)")
                enabled: files.left !== null
                onClicked: files.openGoTo("")
            }
            FilesButton {
                objectName: "closeFilesButton"
                iconOnly: true
                text: qsTr("Close")
                symbol: "xmark"
                help: qsTr("Close these Files")
                onClicked: files.close()
            }
        }

        Rectangle {
            visible: !view.inChatPane
            Layout.fillWidth: true
            implicitHeight: 1
            color: Env.colors.separator
        }

        SplitView {
            objectName: "panes"
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal

            FilePaneView {
                objectName: "leftPane"
                visible: files.wide
                SplitView.minimumWidth: 320
                SplitView.fillWidth: true
                pane: files.left
                commands: files.leftCommands
                servers: files.servers
                isActive: files.active === "left"
                onActivate: files.active = "left"
                onGoTo: files.openGoTo("left")
            }
            FilePaneView {
                objectName: "rightPane"
                SplitView.minimumWidth: files.wide ? 320 : 0
                SplitView.fillWidth: true
                SplitView.preferredWidth: parent.width / 2
                pane: files.right
                commands: files.rightCommands
                servers: files.servers
                isActive: files.active === "right"
                onActivate: files.active = "right"
                onGoTo: files.openGoTo("right")
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Env.colors.separator
        }

        // The command bar: the active pane's commands, then hidden files and transfers.
        RowLayout {
            objectName: "commandBar"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 7
            Layout.bottomMargin: 7
            spacing: files.wide ? 14 : 12

            FileActionBar {
                objectName: "actionBar"
                Layout.fillWidth: true
                commands: files.activeCommands ? files.activeCommands.bar : null
            }
            CheckBox {
                objectName: "hiddenFiles"
                text: files.hiddenLabel
                checked: files.showHidden
                onToggled: files.showHidden = checked
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Show hidden files (Ctrl+Shift+.)")
            }
            FilesButton {
                objectName: "transfersButton"
                iconOnly: true
                text: files.transfersLabel
                symbol: "arrow.up.arrow.down"
                help: files.transfersHelp
                onClicked: files.showingTransfers = !files.showingTransfers
            }
            Label {
                objectName: "runningNote"
                visible: text.length > 0
                text: files.runningNote
                color: Env.colors.secondaryText
                font.pixelSize: 11
            }
        }

        Rectangle {
            visible: files.transferListShown
            Layout.fillWidth: true
            implicitHeight: 1
            color: Env.colors.separator
        }

        TransferList {
            objectName: "transferList"
            visible: files.transferListShown
            Layout.fillWidth: true
            Layout.preferredHeight: files.transferListHeight
            Layout.minimumHeight: files.transferListHeight
            Layout.maximumHeight: files.transferListHeight
            queue: files.transfers
        }
    }

    // The note of the transfer that ended last, over the bottom edge of the panes.
    Rectangle {
        objectName: "transferNote"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: files.transferListShown ? 190 : 50
        width: Math.min(parent.width - 32, noteLabel.implicitWidth + 28)
        height: noteLabel.implicitHeight + 16
        radius: 16
        color: Env.colors.card
        border.width: 0.5
        border.color: Env.colors.separator
        opacity: files.lastNote.length > 0 ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }

        SymbolLabel {
            id: noteLabel

            anchors.centerIn: parent
            title: files.lastNote
            systemImage: files.lastNoteFinished ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
            color: Env.colors.text
        }
    }

    // The window's keys, acting on the active pane.
    Shortcut {
        sequence: "Ctrl+Shift+D"
        enabled: files.activeCommands !== null && files.activeCommands.canDownload
        onActivated: files.activeCommands.download()
    }
    Shortcut {
        sequence: "Ctrl+Up"
        enabled: files.activeCommands !== null
        onActivated: files.activeCommands.goUp()
    }
    Shortcut {
        sequences: ["Ctrl+Down", "Ctrl+O"]
        enabled: files.activeCommands !== null
        onActivated: files.activeCommands.openSelectedFolder()
    }
    Shortcut {
        sequence: "Ctrl+Shift+H"
        enabled: files.activeCommands !== null
        onActivated: files.activeCommands.goHome()
    }
    Shortcut {
        sequence: "Ctrl+Shift+G"
        enabled: files.loaded
        onActivated: files.openGoTo("")
    }
    Shortcut {
        sequence: "F5"
        enabled: files.wide && files.activeCommands !== null && files.activeCommands.canCopyToOther
        onActivated: files.activeCommands.copyToOther(false)
    }
    Shortcut {
        sequence: "F6"
        enabled: files.wide && files.activeCommands !== null && files.activeCommands.canCopyToOther
        onActivated: files.activeCommands.copyToOther(true)
    }
    Shortcut {
        sequence: "F7"
        enabled: files.activeCommands !== null && files.activeCommands.canMakeFolder
        onActivated: files.activeCommands.newFolder()
    }
    Shortcut {
        sequence: "Ctrl+Shift+."
        enabled: files.loaded
        onActivated: files.showHidden = !files.showHidden
    }

    // "Go to Folder".
    AppDialog {
        objectName: "goToDialog"
        visible: files.goingTo.length > 0
        title: qsTr("Go to Folder")
        initialFocus: pathField
        defaultButton: goButton
        onRejected: files.cancelGoTo()

        Column {
            spacing: 8
            width: 340

            Label {
                width: parent.width
                text: qsTr("A path such as /var/log, ~ for the home folder, or a folder in this one.")
                wrapMode: Text.Wrap
            }
            TextField {
                id: pathField

                objectName: "goToPath"
                width: parent.width
                placeholderText: qsTr("Path")
                text: files.goToPath
                onTextEdited: files.goToPath = text
                onAccepted: files.goToFolder()
            }
        }

        footer: DialogButtonBox {
            Button {
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                id: goButton

                objectName: "goButton"
                text: qsTr("Go")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: files.goToFolder()
            }
        }
    }

    // The name-conflict prompt for the copier's waiting plan.
    AppDialog {
        objectName: "conflictPrompt"
        visible: files.conflictTitle.length > 0
        title: files.conflictTitle
        onRejected: files.resolveConflict(-1)

        Label {
            text: files.conflictMessage
            width: 340
            wrapMode: Text.Wrap
        }

        footer: DialogButtonBox {
            Repeater {
                model: files.conflictButtons

                Button {
                    required property string modelData
                    required property int index

                    objectName: "conflictButton_" + index
                    text: modelData
                    DialogButtonBox.buttonRole: index === 3 ? DialogButtonBox.RejectRole : DialogButtonBox.ActionRole
                    onClicked: files.resolveConflict(index)
                }
            }
        }
    }
}
