import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Agents

// The Settings window's API keys page: the user's keys under their providers, each with its
// default mark and its actions (make default, change provider, remove after a confirmation), and
// "Add API Key…"; with no keys and no problem, an empty state in the form's place.
Item {
    id: view

    required property ApiKeysPage page

    objectName: "apiKeysView"

    Item {
        objectName: "emptyKeys"
        anchors.fill: parent
        visible: view.page.empty

        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 80, 380)
            spacing: 8

            ContentUnavailable {
                anchors.horizontalCenter: parent.horizontalCenter
                maximumTextWidth: parent.width
                title: qsTr("No API keys yet")
                systemImage: "key"
                description: qsTr("Add one, then choose which servers get it, in Set Up or on a server's page. Keys are stored in the desktop keyring on this computer.")
            }
            Button {
                objectName: "emptyAddKey"
                anchors.horizontalCenter: parent.horizontalCenter
                topInset: 0
                text: qsTr("Add API Key…")
                icon.name: "plus"
                onClicked: view.page.startAdding()
            }
        }
    }

    ScrollView {
        anchors.fill: parent
        visible: !view.page.empty
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 18

            Item { Layout.preferredHeight: 2 }

            Repeater {
                model: view.page.sections

                delegate: FormSection {
                    id: section

                    required property var modelData

                    objectName: "section:" + modelData.title
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    header: modelData.title

                    Repeater {
                        model: section.modelData.rows

                        delegate: KeyRow {
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            FormSection {
                objectName: "lastSection"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 24
                footer: qsTr("Vantle sends a key to a server only when you choose it, in Set Up or on the server's page. Keys are stored in the desktop keyring on this computer. Vantle shows only their last 4 characters. To stop a key working everywhere, revoke it with the provider.")

                Button {
                    objectName: "addKey"
                    flat: true
                    text: qsTr("Add API Key…")
                    icon.name: "plus"
                    onClicked: view.page.startAdding()
                }
                SymbolLabel {
                    objectName: "problem"
                    Layout.fillWidth: true
                    visible: view.page.problem.length > 0
                    systemImage: "exclamationmark.triangle.fill"
                    title: view.page.problem
                    color: Env.colors.red
                }
            }
        }
    }

    // One key: its row, and its actions in a menu and on a secondary click.
    component KeyRow: Item {
        id: keyRow

        required property var modelData

        objectName: "key:" + modelData.label
        implicitHeight: rowLayout.implicitHeight

        RowLayout {
            id: rowLayout

            anchors.fill: parent
            spacing: 8

            ApiKeyRow {
                Layout.fillWidth: true
                label: keyRow.modelData.label
                masked: keyRow.modelData.masked
                caption: keyRow.modelData.caption
            }
            ToolButton {
                objectName: "more"
                flat: true
                contentItem: Symbol {
                    name: "ellipsis"
                    size: 14
                    color: Env.colors.secondaryText
                }
                Accessible.name: qsTr("More")
                onClicked: actions.popup()
            }
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onClicked: actions.popup()
        }

        Menu {
            id: actions

            MenuItem {
                objectName: "makeDefault"
                text: qsTr("Make Default")
                icon.name: "checkmark.circle"
                visible: !keyRow.modelData.isDefault
                height: visible ? implicitHeight : 0
                onTriggered: view.page.makeDefault(keyRow.modelData.fingerprint)
            }
            Menu {
                title: qsTr("Change Provider")

                Repeater {
                    model: keyRow.modelData.moves

                    delegate: MenuItem {
                        required property var modelData

                        text: modelData.name
                        onTriggered: view.page.move(keyRow.modelData.fingerprint, modelData.envName)
                    }
                }
            }
            MenuItem {
                objectName: "remove"
                text: qsTr("Remove…")
                icon.name: "trash"
                onTriggered: view.page.askToRemove(keyRow.modelData.fingerprint)
            }
        }
    }

    SheetPopup {
        readonly property bool wanted: view.page.adder !== null

        objectName: "addKeySheet"
        width: contentItem.item ? contentItem.item.implicitWidth : 0
        height: contentItem.item ? contentItem.item.implicitHeight : 0
        onWantedChanged: wanted ? open() : close()
        onClosed: Qt.callLater(view.page.adderDismissed)

        contentItem: Loader {
            active: view.page.adder !== null
            sourceComponent: AddApiKeySheet {
                form: view.page.adder
                onCancelled: view.page.adderDismissed()
            }
        }
    }

    AppDialog {
        id: confirm

        readonly property bool wanted: view.page.confirmingRemoval

        objectName: "removeKeyDialog"
        onWantedChanged: wanted ? open() : close()
        onClosed: Qt.callLater(view.page.cancelRemoval)

        ColumnLayout {
            spacing: 12

            Label {
                objectName: "removalTitle"
                Layout.preferredWidth: 340
                text: view.page.removalTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.bold: true
            }

            Label {
                Layout.preferredWidth: 340
                text: qsTr("Vantle removes it on all your devices and from your servers. To stop it working anywhere else, revoke it with the provider.")
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8

                Button {
                    text: qsTr("Cancel")
                    onClicked: confirm.close()
                }
                Button {
                    objectName: "removeKey"
                    text: qsTr("Remove Key")
                    palette.buttonText: Env.colors.red
                    onClicked: view.page.confirmRemoval()
                }
            }
        }
    }
}
