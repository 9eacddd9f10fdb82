import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Looks
import Vantle.Files
import Vantle.ChatActions

// What the window's pending chat action needs on screen: a rename alert, a confirmation dialog,
// one of the sheets, the agent-switch dialog and the "Couldn't do that" alert. Every closing path
// tells the host, which clears the pending action.
Item {
    id: presenter

    required property SessionActionHost host

    anchors.fill: parent

    AppDialog {
        id: renameAlert

        objectName: "renameAlert"
        width: 360
        initialFocus: field
        defaultButton: renameButton
        title: presenter.host.dialog.title
        readonly property bool wanted: presenter.host.dialog.kind === "rename"
        onWantedChanged: wanted ? open() : close()
        Component.onCompleted: if (wanted) open()
        closePolicy: Popup.CloseOnEscape
        onRejected: presenter.host.dismiss()

        ColumnLayout {
            spacing: 8
            width: parent.width

            Label {
                objectName: "message"
                Layout.fillWidth: true
                visible: text.length > 0
                text: presenter.host.dialog.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }

            TextField {
                id: field

                objectName: "field"
                Layout.fillWidth: true
                placeholderText: presenter.host.dialog.fieldLabel
                text: presenter.host.newTitle
                onTextEdited: presenter.host.newTitle = text
                onAccepted: presenter.host.confirm()
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "renameCancelButton"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                id: renameButton

                objectName: "renameButton"
                text: qsTr("Rename")
                onClicked: presenter.host.confirm()
            }
        }
    }

    AppDialog {
        objectName: "confirmDialog"
        width: 380
        // Return confirms, unless confirming destroys something.
        defaultButton: presenter.host.dialog.destructive ? null : confirmButton
        title: presenter.host.dialog.title
        readonly property bool wanted: presenter.host.dialog.kind === "confirm"
        onWantedChanged: wanted ? open() : close()
        Component.onCompleted: if (wanted) open()
        closePolicy: Popup.CloseOnEscape
        onRejected: presenter.host.dismiss()

        Label {
            objectName: "message"
            width: parent.width
            text: presenter.host.dialog.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        footer: DialogButtonBox {
            Button {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                id: confirmButton

                objectName: "confirmButton"
                text: presenter.host.dialog.confirmTitle
                palette.buttonText: presenter.host.dialog.destructive ? Env.colors.red : Env.colors.text
                onClicked: presenter.host.confirm()
            }
        }
    }

    AppDialog {
        objectName: "switchDialog"
        width: 400
        title: presenter.host.switchPrompt.title || ""
        readonly property bool wanted: presenter.host.showsSwitch
        onWantedChanged: wanted ? open() : close()
        Component.onCompleted: if (wanted) open()
        closePolicy: Popup.CloseOnEscape
        onRejected: presenter.host.chooseSwitchButton(-1)

        ColumnLayout {
            width: parent.width
            spacing: 10

            Label {
                objectName: "message"
                Layout.fillWidth: true
                text: presenter.host.switchPrompt.message || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }

            Repeater {
                model: presenter.host.switchPrompt.buttons || []

                Button {
                    required property var modelData
                    required property int index

                    objectName: "switchButton:" + modelData.title
                    Layout.fillWidth: true
                    text: modelData.title
                    onClicked: presenter.host.chooseSwitchButton(index)
                }
            }
        }
    }

    AppDialog {
        objectName: "problemAlert"
        width: 380
        returnAccepts: true
        title: qsTr("Couldn't do that")
        readonly property bool wanted: presenter.host.showsProblem
        onWantedChanged: wanted ? open() : close()
        Component.onCompleted: if (wanted) open()
        standardButtons: Dialog.Ok
        onClosed: presenter.host.dismissProblem()

        Label {
            objectName: "problemMessage"
            width: parent.width
            text: presenter.host.problem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }

    SheetPopup {
        objectName: "sheet"
        width: sheetLoader.item ? sheetLoader.item.implicitWidth : 0
        height: sheetLoader.item ? sheetLoader.item.implicitHeight : 0
        // The sheets this version has: the chat's settings, its look, the folder to move it to,
        // connecting it to another chat and its connections.
        readonly property bool wanted: presenter.host.sheet === "settings" || presenter.host.sheet === "move"
                                       || presenter.host.sheet === "look" || presenter.host.sheet === "connect"
                                       || presenter.host.sheet === "connections"
        onWantedChanged: wanted ? open() : close()
        Component.onCompleted: if (wanted) open()
        onClosed: if (presenter.host.sheet.length > 0) presenter.host.dismiss()

        contentItem: Loader {
            id: sheetLoader

            objectName: "sheetContent"
            sourceComponent: {
                const sheet = presenter.host.sheet
                if (sheet === "settings")
                    return settingsSheet
                if (sheet === "move")
                    return moveSheet
                if (sheet === "look")
                    return lookSheet
                if (sheet === "connect")
                    return connectSheet
                if (sheet === "connections")
                    return connectionsSheet
                return null
            }
        }
    }

    Component {
        id: settingsSheet

        ChatSettingsSheet {
            settings: presenter.host.settingsModel()
            onDone: presenter.host.dismiss()
        }
    }

    Component {
        id: lookSheet

        ChatLookSheet {
            readonly property var chat: presenter.host.lookChat()
            app: presenter.host.appModel()
            serverID: chat.serverID || ""
            sessionID: chat.sessionID || ""
            chrome: true
            onDone: presenter.host.dismiss()
        }
    }

    Component {
        id: connectSheet

        ConnectChatSheet {
            model: presenter.host.connectModel()
            onDone: presenter.host.dismiss()
        }
    }

    Component {
        id: connectionsSheet

        ChatConnectionsSheet {
            readonly property var chat: presenter.host.sheetChat()
            serverID: chat.serverID || ""
            sessionID: chat.sessionID || ""
            onDone: presenter.host.dismiss()
        }
    }

    Component {
        id: moveSheet

        FolderPickerSheet {
            picker: presenter.host.makeFolderPicker()
            onCancelled: presenter.host.dismiss()
        }
    }
}
