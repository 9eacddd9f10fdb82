import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Files
import Vantle.ChatActions

// What the window's pending chat action needs on screen: a rename alert, a confirmation dialog,
// one of the sheets, the agent-switch dialog and the "Couldn't do that" alert. Every closing path
// tells the host, which clears the pending action.
Item {
    id: presenter

    required property SessionActionHost host

    anchors.fill: parent

    Dialog {
        id: renameAlert

        objectName: "renameAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 360
        modal: true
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
                objectName: "renameButton"
                text: qsTr("Rename")
                onClicked: presenter.host.confirm()
            }
        }
    }

    Dialog {
        objectName: "confirmDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 380
        modal: true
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
                objectName: "confirmButton"
                text: presenter.host.dialog.confirmTitle
                palette.buttonText: presenter.host.dialog.destructive ? Env.colors.red : Env.colors.text
                onClicked: presenter.host.confirm()
            }
        }
    }

    Dialog {
        objectName: "switchDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 400
        modal: true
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

    Dialog {
        objectName: "problemAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 380
        modal: true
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

    Popup {
        objectName: "sheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: sheetLoader.item ? sheetLoader.item.implicitWidth : 0
        height: sheetLoader.item ? sheetLoader.item.implicitHeight : 0
        modal: true
        padding: 0
        readonly property bool wanted: presenter.host.sheet.length > 0
        onWantedChanged: wanted ? open() : close()
        Component.onCompleted: if (wanted) open()
        closePolicy: Popup.CloseOnEscape
        onClosed: if (presenter.host.sheet.length > 0) presenter.host.dismiss()

        background: Rectangle {
            radius: 10
            color: Env.colors.windowBackground
            border.width: 0.5
            border.color: Env.colors.separator
        }

        contentItem: Loader {
            id: sheetLoader

            objectName: "sheetContent"
            sourceComponent: {
                const sheet = presenter.host.sheet
                if (sheet === "settings")
                    return settingsSheet
                if (sheet === "move")
                    return moveSheet
                if (sheet.length > 0)
                    return notYetSheet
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
        id: moveSheet

        FolderPickerSheet {
            picker: presenter.host.makeFolderPicker()
            onCancelled: presenter.host.dismiss()
        }
    }

    Component {
        id: notYetSheet

        SheetChrome {
            title: presenter.host.sheet === "connections" ? qsTr("Connections") : ""
            sheetWidth: presenter.host.sheet === "connections" ? 560 : 420
            minimumHeight: presenter.host.sheet === "connections" ? 480 : 200

            ColumnLayout {
                ContentUnavailable {
                    Layout.fillWidth: true
                    title: qsTr("Not in this version yet")
                }

                SheetButtons {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    cancelTitle: qsTr("Done")
                    onCancelled: presenter.host.dismiss()
                }
            }
        }
    }
}
