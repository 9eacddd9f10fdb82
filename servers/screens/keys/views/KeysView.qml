import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Keys

// The main window's SSH Keys page: every key as a card (this device's own first), create and
// import, the library's problem, and the old device keys with their removal. A card opens the
// key's details; its menu copies the public key.
Item {
    id: view

    // Given by the detail area; unused here.
    property var rootModel
    readonly property KeysPage page: model.page

    objectName: "keysView"

    KeysPageModel {
        id: model
    }

    // The page's toolbar: its title and the mode toggle.
    RowLayout {
        id: toolbar

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 8

        Label {
            Layout.fillWidth: true
            text: qsTr("SSH Keys")
            font.bold: true
            font.pixelSize: 15
        }
        ToolButton {
            objectName: "keysModeToggle"
            text: qsTr("Access Grid")
            icon.name: "tablecells"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Access Grid: which keys are on which servers (Shift+Ctrl+A)")
            onClicked: model.showAccessGrid()
        }
    }

    ScrollView {
        id: scroll

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        contentWidth: availableWidth
        visible: view.page !== null

        ColumnLayout {
            width: scroll.availableWidth - 40
            x: 20
            spacing: 16

            Item { Layout.preferredHeight: 4 }

            KeyGrid {
                objectName: "currentKeys"
                Layout.fillWidth: true
                cards: view.page ? view.page.cards : []
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Names and public keys sync to your devices. A private key stays on the device that holds it, unless you copy it to another of yours or export it.")
                wrapMode: Text.Wrap
                color: Env.colors.secondaryText
            }
            RowLayout {
                spacing: 12

                Button {
                    objectName: "createKey"
                    text: qsTr("Create Key…")
                    icon.name: "plus"
                    onClicked: view.page.startCreating()
                }
                Button {
                    objectName: "importKey"
                    text: qsTr("Import Key…")
                    icon.name: "square.and.arrow.down"
                    onClicked: view.page.startImporting()
                }
            }
            SymbolLabel {
                objectName: "problem"
                visible: view.page !== null && view.page.problem.length > 0
                systemImage: "exclamationmark.triangle.fill"
                title: view.page ? view.page.problem : ""
                color: Env.colors.orange
            }
            ColumnLayout {
                objectName: "oldKeys"
                Layout.fillWidth: true
                Layout.topMargin: 12
                visible: view.page !== null && view.page.oldCards.length > 0
                spacing: 6

                RowLayout {
                    Layout.fillWidth: true

                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Old device keys")
                        font.bold: true
                        color: Env.colors.secondaryText
                        Accessible.role: Accessible.Heading
                    }
                    Button {
                        objectName: "removeUnused"
                        visible: view.page !== null && view.page.removeUnusedTitle.length > 0
                        text: view.page ? view.page.removeUnusedTitle : ""
                        onClicked: view.page.askToRemoveUnused()
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Made in the hardware of devices that were reset or removed from your account. Their private keys no longer exist anywhere, so nothing can log in with them.")
                    wrapMode: Text.Wrap
                    color: Env.colors.secondaryText
                }
                KeyGrid {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    cards: view.page ? view.page.oldCards : []
                }
            }
            Item { Layout.preferredHeight: 4 }
        }
    }

    // A grid of cards whose columns follow the width, at least 300 wide each.
    component KeyGrid: GridLayout {
        id: grid

        property var cards: []

        columns: Math.max(1, Math.floor((width + 14) / (300 + 14)))
        columnSpacing: 14
        rowSpacing: 14

        Repeater {
            model: grid.cards

            delegate: KeyCard {
                id: keyCard

                Layout.fillWidth: true
                Layout.preferredWidth: 300
                onClicked: view.page.showDetails(modelData.fingerprint)
                onMenuWanted: menu.popup()

                Button {
                    objectName: "oldKeyButton"
                    visible: keyCard.modelData.old
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 12
                    text: keyCard.modelData.onServers ? qsTr("Remove from Servers…") : qsTr("Remove")
                    icon.name: keyCard.modelData.onServers ? "minus.circle" : "trash"
                    palette.buttonText: keyCard.modelData.onServers ? Env.colors.text : Env.colors.red
                    onClicked: view.page.askToRemoveOld(keyCard.modelData.fingerprint)
                }

                Menu {
                    id: menu

                    MenuItem {
                        text: qsTr("Details…")
                        icon.name: "info.circle"
                        onTriggered: view.page.showDetails(keyCard.modelData.fingerprint)
                    }
                    MenuItem {
                        objectName: "copyPublicKey"
                        text: qsTr("Copy Public Key")
                        icon.name: "doc.on.doc"
                        onTriggered: Clipboard.copy(view.page.publicLine(keyCard.modelData.fingerprint))
                    }
                }
            }
        }
    }

    SheetPopup {
        readonly property bool wanted: view.page !== null && view.page.creating !== null

        objectName: "createKeySheet"
        width: contentItem.item ? contentItem.item.implicitWidth : 0
        height: contentItem.item ? contentItem.item.implicitHeight : 0
        onWantedChanged: wanted ? open() : close()
        onClosed: Qt.callLater(view.page.sheetDismissed)

        contentItem: Loader {
            active: view.page !== null && view.page.creating !== null
            sourceComponent: CreateKeySheet {
                form: view.page.creating
                onCancelled: view.page.sheetDismissed()
            }
        }
    }

    SheetPopup {
        readonly property bool wanted: view.page !== null && view.page.importing !== null

        objectName: "importKeySheet"
        width: contentItem.item ? contentItem.item.implicitWidth : 0
        height: contentItem.item ? contentItem.item.implicitHeight : 0
        onWantedChanged: wanted ? open() : close()
        onClosed: Qt.callLater(view.page.sheetDismissed)

        contentItem: Loader {
            active: view.page !== null && view.page.importing !== null
            sourceComponent: ImportKeySheet {
                form: view.page.importing
                onCancelled: view.page.sheetDismissed()
            }
        }
    }

    SheetPopup {
        readonly property bool wanted: view.page !== null && view.page.shown !== null

        objectName: "keyDetailSheet"
        width: contentItem.item ? contentItem.item.implicitWidth : 0
        height: contentItem.item ? contentItem.item.implicitHeight : 0
        onWantedChanged: wanted ? open() : close()
        onClosed: Qt.callLater(view.page.sheetDismissed)

        contentItem: Loader {
            active: view.page !== null && view.page.shown !== null
            sourceComponent: KeyDetailSheet {
                detail: view.page.shown
                onDone: view.page.sheetDismissed()
            }
        }
    }

    SheetPopup {
        readonly property bool wanted: view.page !== null && view.page.unserving !== null

        objectName: "unservingSheet"
        width: contentItem.item ? contentItem.item.implicitWidth : 0
        height: contentItem.item ? contentItem.item.implicitHeight : 0
        onWantedChanged: wanted ? open() : close()
        onClosed: Qt.callLater(view.page.sheetDismissed)

        contentItem: Loader {
            active: view.page !== null && view.page.unserving !== null
            sourceComponent: KeyServersSheet {
                form: view.page.unserving
                onCancelled: view.page.sheetDismissed()
            }
        }
    }

    AppDialog {
        id: removal

        readonly property bool wanted: view.page !== null && view.page.confirmingRemoval

        objectName: "removeOldKeysDialog"
        onWantedChanged: wanted ? open() : close()
        onClosed: Qt.callLater(view.page.cancelRemoval)

        ColumnLayout {
            spacing: 12

            Label {
                objectName: "removalTitle"
                Layout.preferredWidth: 340
                text: view.page ? view.page.removalTitle : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.bold: true
            }
            Label {
                Layout.preferredWidth: 340
                text: qsTr("The private key no longer exists anywhere: the device that made it was reset or removed. It's on no server, and it goes from all your devices.")
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8

                Button {
                    text: qsTr("Cancel")
                    onClicked: removal.close()
                }
                Button {
                    objectName: "confirmRemoval"
                    text: qsTr("Remove")
                    palette.buttonText: Env.colors.red
                    onClicked: view.page.confirmRemoval()
                }
            }
        }
    }
}
