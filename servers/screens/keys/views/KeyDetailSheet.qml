import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Keys

// A key's details: where its private half is, its facts, the servers whose last check lists it
// (with installing and removing), its public key with the ".pub" to save or show in the file
// manager, the export of its private half, and its deletion. A key deleted meanwhile shows "Key
// Deleted".
SheetChrome {
    id: sheet

    required property KeyDetail detail
    signal done()

    title: detail.exists ? detail.name : qsTr("SSH Key")
    initialFocus: doneButton
    sheetWidth: detail.exists ? 540 : 480
    minimumHeight: detail.exists ? 600 : 300
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ContentUnavailable {
            objectName: "keyDeleted"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !sheet.detail.exists
            systemImage: "key"
            title: qsTr("Key Deleted")
        }

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: sheet.detail.exists

            Item { Layout.preferredHeight: 2 }

            FormSection {
                objectName: "notHere"
                visible: !sheet.detail.heldHere
                header: qsTr("Not on this device")

                Label {
                    Layout.fillWidth: true
                    text: sheet.detail.notHereText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: sheet.detail.notHereDetail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Env.colors.secondaryText
                }
                RowLayout {
                    visible: sheet.detail.offersImport
                    spacing: 12

                    Button {
                        objectName: "copyHere"
                        visible: sheet.detail.canCopy
                        flat: true
                        text: qsTr("Copy to This Computer…")
                        icon.name: "arrow.down.doc"
                        onClicked: sheet.detail.startCopying()
                    }
                    Button {
                        objectName: "importHere"
                        flat: true
                        text: sheet.detail.heldNowhere ? qsTr("Import…") : qsTr("Import Key…")
                        icon.name: "square.and.arrow.down"
                        onClicked: sheet.detail.startImporting()
                    }
                }
                Label {
                    Layout.fillWidth: true
                    visible: sheet.detail.heldNowhere
                    text: qsTr("Import its key file to log in with it from here.")
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Env.colors.secondaryText
                }
            }

            FormSection {
                objectName: "facts"

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Label {
                        text: qsTr("Name")
                    }
                    Label {
                        objectName: "keyName"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignRight
                        text: sheet.detail.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Env.colors.secondaryText
                    }
                    Button {
                        objectName: "renameKey"
                        flat: true
                        text: qsTr("Rename…")
                        onClicked: sheet.detail.startRenaming()
                    }
                }
                FactRow { label: qsTr("Type"); value: sheet.detail.typeText }
                FactRow { label: qsTr("Fingerprint"); value: sheet.detail.fingerprint; monospaced: true }
                FactRow { label: qsTr("Private key on"); value: sheet.detail.holdersText }
                FactRow { label: qsTr("Added"); value: sheet.detail.added; visible: sheet.detail.added.length > 0 }
            }

            FormSection {
                objectName: "onServers"
                header: qsTr("On servers")
                footer: qsTr("As of each server's last check, which happens whenever one of your devices connects.")

                Label {
                    visible: sheet.detail.servers.length === 0
                    text: qsTr("Not on any server, as far as the last checks found.")
                    color: Env.colors.secondaryText
                }
                Repeater {
                    model: sheet.detail.servers

                    delegate: FactRow {
                        required property var modelData

                        label: modelData.name
                        value: modelData.address
                    }
                }
                Button {
                    objectName: "installOnServers"
                    flat: true
                    text: qsTr("Install on Servers…")
                    icon.name: "plus.circle"
                    onClicked: sheet.detail.startInstalling()
                }
                Button {
                    objectName: "removeFromServers"
                    flat: true
                    visible: sheet.detail.servers.length > 0
                    text: qsTr("Remove from Servers…")
                    icon.name: "minus.circle"
                    onClicked: sheet.detail.startRemoving()
                }
            }

            FormSection {
                objectName: "publicKey"
                header: qsTr("Public key")

                TextEdit {
                    Layout.fillWidth: true
                    text: sheet.detail.publicLine
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: "monospace"
                    font.pixelSize: 11
                    color: Env.colors.text
                }
                RowLayout {
                    spacing: 16

                    CopyButton {
                        objectName: "copyPublicKey"
                        title: qsTr("Copy Public Key")
                        text: sheet.detail.publicLine
                    }
                    Button {
                        objectName: "savePub"
                        flat: true
                        text: qsTr("Save .pub…")
                        icon.name: "square.and.arrow.down"
                        onClicked: saveDialog.open()
                    }
                    Button {
                        objectName: "showPub"
                        flat: true
                        text: qsTr("Show in Files")
                        icon.name: "folder"
                        onClicked: {
                            const path = sheet.detail.writePublicKeyFile()
                            if (path.length > 0)
                                Qt.openUrlExternally("file://" + path.substring(0, path.lastIndexOf("/")))
                        }
                    }
                }
            }

            FormSection {
                objectName: "exportSection"
                visible: sheet.detail.canExport
                footer: qsTr("To use this key outside Vantle. Anyone with the file, and its passphrase, can log in wherever the key is installed.")

                Button {
                    objectName: "exportKey"
                    flat: true
                    text: qsTr("Export Private Key…")
                    icon.name: "square.and.arrow.up.on.square"
                    onClicked: sheet.detail.startExporting()
                }
            }

            FormSection {
                objectName: "deleteSection"
                visible: sheet.detail.canDelete

                Button {
                    objectName: "deleteKey"
                    flat: true
                    text: qsTr("Delete Key…")
                    palette.buttonText: Env.colors.red
                    onClicked: deleteDialog.open()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12

            Item { Layout.fillWidth: true }
            Button {
                id: doneButton

                objectName: "done"
                text: qsTr("Done")
                highlighted: true
                Keys.onReturnPressed: sheet.done()
                Keys.onEnterPressed: sheet.done()
                onClicked: sheet.done()
            }
        }

        FileDialog {
            id: saveDialog

            fileMode: FileDialog.SaveFile
            selectedFile: "file:///" + sheet.detail.publicKeyFileName()
            onAccepted: sheet.detail.savePublicKey(selectedFile)
        }

        SheetPopup {
            readonly property bool wanted: sheet.detail.renaming !== null

            objectName: "renameKeySheet"
            width: contentItem.item ? contentItem.item.implicitWidth : 0
            height: contentItem.item ? contentItem.item.implicitHeight : 0
            onWantedChanged: wanted ? open() : close()
            onClosed: Qt.callLater(sheet.detail.renamingDismissed)

            contentItem: Loader {
                active: sheet.detail.renaming !== null
                sourceComponent: RenameKeySheet {
                    form: sheet.detail.renaming
                    onCancelled: sheet.detail.renamingDismissed()
                }
            }
        }

        SheetPopup {
            readonly property bool wanted: sheet.detail.exporting !== null

            objectName: "exportKeySheet"
            width: contentItem.item ? contentItem.item.implicitWidth : 0
            height: contentItem.item ? contentItem.item.implicitHeight : 0
            onWantedChanged: wanted ? open() : close()
            onClosed: Qt.callLater(sheet.detail.exportingDismissed)

            contentItem: Loader {
                active: sheet.detail.exporting !== null
                sourceComponent: ExportKeySheet {
                    form: sheet.detail.exporting
                    onCancelled: sheet.detail.exportingDismissed()
                }
            }
        }

        SheetPopup {
            readonly property bool wanted: sheet.detail.serverChange !== null

            objectName: "keyServersSheet"
            width: contentItem.item ? contentItem.item.implicitWidth : 0
            height: contentItem.item ? contentItem.item.implicitHeight : 0
            onWantedChanged: wanted ? open() : close()
            onClosed: Qt.callLater(sheet.detail.serverChangeDismissed)

            contentItem: Loader {
                active: sheet.detail.serverChange !== null
                sourceComponent: KeyServersSheet {
                    form: sheet.detail.serverChange
                    onCancelled: sheet.detail.serverChangeDismissed()
                }
            }
        }

        SheetPopup {
            readonly property bool wanted: sheet.detail.copying !== null

            objectName: "keyCopySheet"
            width: contentItem.item ? contentItem.item.implicitWidth : 0
            height: contentItem.item ? contentItem.item.implicitHeight : 0
            onWantedChanged: wanted ? open() : close()
            onClosed: Qt.callLater(sheet.detail.copyingDismissed)

            contentItem: Loader {
                active: sheet.detail.copying !== null
                sourceComponent: KeyCopySheet {
                    form: sheet.detail.copying
                    onCancelled: sheet.detail.copyingDismissed()
                }
            }
        }

        SheetPopup {
            readonly property bool wanted: sheet.detail.importing !== null

            objectName: "detailImportSheet"
            width: contentItem.item ? contentItem.item.implicitWidth : 0
            height: contentItem.item ? contentItem.item.implicitHeight : 0
            onWantedChanged: wanted ? open() : close()
            onClosed: Qt.callLater(sheet.detail.importingDismissed)

            contentItem: Loader {
                active: sheet.detail.importing !== null
                sourceComponent: ImportKeySheet {
                    form: sheet.detail.importing
                    onCancelled: sheet.detail.importingDismissed()
                }
            }
        }

        AppDialog {
            id: deleteDialog

            objectName: "deleteKeyDialog"

            ColumnLayout {
                spacing: 12

                Label {
                    objectName: "deleteTitle"
                    Layout.preferredWidth: 360
                    text: sheet.detail.deleteTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.bold: true
                }
                Label {
                    objectName: "deleteMessage"
                    Layout.preferredWidth: 360
                    text: sheet.detail.deleteMessage
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    spacing: 8

                    Button {
                        text: qsTr("Cancel")
                        onClicked: deleteDialog.close()
                    }
                    Button {
                        objectName: "removeThenDelete"
                        visible: sheet.detail.deleteOffersRemoveFirst
                        text: qsTr("Remove from Servers, Then Delete")
                        palette.buttonText: Env.colors.red
                        onClicked: {
                            deleteDialog.close()
                            sheet.detail.startRemovingThenDeleting()
                        }
                    }
                    Button {
                        objectName: "confirmDelete"
                        text: sheet.detail.deleteOffersRemoveFirst ? qsTr("Delete, Leaving It on Servers") : qsTr("Delete")
                        palette.buttonText: Env.colors.red
                        onClicked: {
                            deleteDialog.close()
                            sheet.detail.deleteNow()
                        }
                    }
                }
            }
        }
    }

    // One labelled fact.
    component FactRow: RowLayout {
        id: row

        property string label
        property string value
        property bool monospaced: false

        Layout.fillWidth: true
        spacing: 12

        Label {
            text: row.label
            textFormat: Text.PlainText
        }
        TextEdit {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            text: row.value
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            color: Env.colors.secondaryText
            font.family: row.monospaced ? "monospace" : Qt.application.font.family
            font.pixelSize: row.monospaced ? 11 : Qt.application.font.pixelSize
        }
    }
}
