import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Keys

// The sheet that brings a key's private half here from another of the user's devices: asking,
// waiting (with when that device was last seen), done, or ended with "Try Again" and "Import…".
SheetChrome {
    id: sheet

    required property KeyCopyForm form
    signal cancelled()

    readonly property bool running: form.phase === "asking" || form.phase === "waiting"
    readonly property bool ended: form.phase === "expired" || form.phase === "failed"

    // When the copy ends without the key, the keyboard goes to "Try Again".
    onEndedChanged: if (ended) tryAgain.forceActiveFocus()

    title: form.title
    initialFocus: ended ? tryAgain : buttons
    sheetWidth: 460
    minimumHeight: 260
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item { Layout.preferredHeight: 2 }

            FormSection {
                objectName: "copyPhase"
                footer: sheet.form.footer

                RowLayout {
                    Layout.fillWidth: true
                    visible: sheet.running
                    spacing: 10

                    BusyIndicator {
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                        Layout.alignment: Qt.AlignTop
                        running: sheet.running
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Label {
                            objectName: "copyStatus"
                            Layout.fillWidth: true
                            text: sheet.form.statusText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                        }
                        Label {
                            objectName: "seenText"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: sheet.form.seenText
                            color: Env.colors.secondaryText
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: sheet.form.phase === "waiting"
                            text: qsTr("Open Vantle there to send it.")
                            color: Env.colors.secondaryText
                        }
                    }
                }

                SymbolLabel {
                    objectName: "copyOutcome"
                    Layout.fillWidth: true
                    visible: !sheet.running
                    systemImage: sheet.form.phase === "done" ? "checkmark.circle.fill"
                               : sheet.form.phase === "expired" ? "clock.badge.exclamationmark" : "exclamationmark.triangle.fill"
                    title: sheet.form.statusText
                    color: sheet.form.phase === "done" ? Env.colors.green : Env.colors.orange
                }

                RowLayout {
                    visible: sheet.ended
                    spacing: 12

                    Button {
                        id: tryAgain

                        objectName: "tryAgain"
                        text: qsTr("Try Again")
                        icon.name: "arrow.clockwise"
                        onClicked: sheet.form.tryAgain()
                    }
                    Button {
                        objectName: "importInstead"
                        text: qsTr("Import…")
                        icon.name: "square.and.arrow.down"
                        onClicked: sheet.form.startImporting()
                    }
                }
            }
        }

        SheetButtons {
            id: buttons

            Layout.fillWidth: true
            Layout.margins: 12
            cancelTitle: sheet.running ? qsTr("Cancel") : qsTr("Done")
            onCancelled: sheet.running ? sheet.form.cancel() : sheet.cancelled()
        }

        SheetPopup {
            readonly property bool wanted: sheet.form.importing !== null

            objectName: "copyImportSheet"
            width: contentItem.item ? contentItem.item.implicitWidth : 0
            height: contentItem.item ? contentItem.item.implicitHeight : 0
            onWantedChanged: wanted ? open() : close()
            onClosed: Qt.callLater(sheet.form.importingDismissed)

            contentItem: Loader {
                active: sheet.form.importing !== null
                sourceComponent: ImportKeySheet {
                    form: sheet.form.importing
                    onCancelled: sheet.form.importingDismissed()
                }
            }
        }
    }
}
