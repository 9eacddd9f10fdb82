import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess

// The "Access" section of a server's page: the login's authorized keys with their actions, the
// add-key sheet, the removal confirmations and the rename alert.
FormSection {
    id: section

    required property ServerAccessModel access

    header: qsTr("Access")
    footer: section.access.footer

    Component.onCompleted: section.access.start()

    Label {
        objectName: "noKeys"
        Layout.fillWidth: true
        visible: section.access.hasEntries && section.access.rows.length === 0
        text: qsTr("No keys: this login only takes its password.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Env.colors.secondaryText
    }

    Repeater {
        model: section.access.rows

        delegate: RowLayout {
            id: line

            required property var modelData
            required property int index

            objectName: "keyLine" + index
            Layout.fillWidth: true
            spacing: 8

            AuthorizedKeyRow {
                Layout.fillWidth: true
                Layout.minimumWidth: 80
                Layout.alignment: Qt.AlignTop
                entry: line.modelData
            }

            ToolButton {
                objectName: "actions"
                Layout.alignment: Qt.AlignTop
                display: AbstractButton.IconOnly
                text: qsTr("Actions")
                Accessible.name: text
                contentItem: Symbol {
                    name: "ellipsis.circle"
                    size: 15
                    color: Env.colors.secondaryText
                }
                onClicked: actions.popup()
            }

            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: actions.popup()
            }

            Menu {
                id: actions

                MenuItem {
                    text: line.modelData.useNameTitle
                    visible: line.modelData.useNameTitle.length > 0
                    height: visible ? implicitHeight : 0
                    onTriggered: section.access.useName(line.index)
                }
                MenuItem {
                    text: qsTr("Rename on Server…")
                    visible: line.modelData.canRename
                    height: visible ? implicitHeight : 0
                    onTriggered: section.access.beginRename(line.index)
                }
                MenuItem {
                    text: qsTr("Copy Line")
                    onTriggered: Clipboard.copy(section.access.lineOf(line.index), false)
                }
                MenuSeparator {}
                MenuItem {
                    text: qsTr("Remove…")
                    onTriggered: section.access.beginRemove(line.index)
                }
            }
        }
    }

    RowLayout {
        objectName: "reading"
        visible: !section.access.hasEntries && section.access.loading
        spacing: 8

        BusyIndicator {
            implicitWidth: 18
            implicitHeight: 18
            running: parent.visible
        }
        Label {
            text: qsTr("Reading authorized_keys…")
            textFormat: Text.PlainText
            color: Env.colors.secondaryText
        }
    }

    ProblemLabel {
        objectName: "problem"
        text: section.access.problem
    }

    RowLayout {
        spacing: 16

        Button {
            objectName: "addKey"
            flat: true
            text: qsTr("Add Key…")
            enabled: !section.access.loading
            onClicked: section.access.adding = true
        }
        Button {
            objectName: "checkAgain"
            flat: true
            text: qsTr("Check Again")
            enabled: !section.access.loading
            onClicked: section.access.checkAgain()
        }
    }

    AppDialog {
        id: removal

        objectName: "removalDialog"
        anchors.centerIn: Overlay.overlay
        modal: true
        title: section.access.removalTitle
        // A set width: measured from the wrapped text, the dialog and its text size each other.
        contentWidth: 360
        standardButtons: Dialog.Cancel
        onClosed: section.access.endRemove()

        contentItem: ColumnLayout {
            Label {
                Layout.fillWidth: true
                text: section.access.removalMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "confirmRemove"
                Layout.alignment: Qt.AlignRight
                text: qsTr("Remove")
                palette.buttonText: Look.destructiveColor
                onClicked: {
                    section.access.confirmRemove()
                    removal.close()
                }
            }
        }
    }

    AppDialog {
        id: lockout

        objectName: "lockoutDialog"
        anchors.centerIn: Overlay.overlay
        modal: true
        title: qsTr("Remove it anyway?")
        // A set width: measured from the wrapped text, the dialog and its text size each other.
        contentWidth: 360
        standardButtons: Dialog.Cancel
        onClosed: section.access.endLockout()

        contentItem: ColumnLayout {
            Label {
                Layout.fillWidth: true
                text: section.access.lockoutMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "removeAnyway"
                Layout.alignment: Qt.AlignRight
                text: qsTr("Remove Anyway")
                palette.buttonText: Look.destructiveColor
                onClicked: {
                    section.access.removeAnyway()
                    lockout.close()
                }
            }
        }
    }

    AppDialog {
        id: rename

        objectName: "renameDialog"
        anchors.centerIn: Overlay.overlay
        modal: true
        title: section.access.renameTitle
        // A set width: measured from the wrapped text, the dialog and its text size each other.
        contentWidth: 320
        standardButtons: Dialog.Cancel
        onClosed: section.access.endRename()

        contentItem: ColumnLayout {
            FormField {
                objectName: "renameField"
                Layout.preferredWidth: 320
                label: qsTr("Name")
                text: section.access.newName
                onEdited: (text) => section.access.newName = text
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("The name is the key's comment in authorized_keys.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Env.colors.secondaryText
            }
            Button {
                objectName: "confirmRename"
                Layout.alignment: Qt.AlignRight
                text: qsTr("Rename")
                onClicked: {
                    section.access.confirmRename()
                    rename.close()
                }
            }
        }
    }

    Popup {
        id: adding

        objectName: "addKeySheet"
        anchors.centerIn: Overlay.overlay
        modal: true
        padding: 0
        onClosed: section.access.adding = false

        contentItem: Loader {
            active: section.access.addSheet !== null
            sourceComponent: AddKeyToServerView {
                sheet: section.access.addSheet
            }
        }
    }

    Connections {
        target: section.access

        function onRemovingChanged() {
            if (section.access.removing)
                removal.open()
        }
        function onLockoutChanged() {
            if (section.access.lockout)
                lockout.open()
        }
        function onRenamingChanged() {
            if (section.access.renaming)
                rename.open()
        }
        function onAddingChanged() {
            if (section.access.adding)
                adding.open()
            else
                adding.close()
        }
    }
}
