import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// The editor of a chat's repeat: the message, when it repeats (or the daemon's words for a timing
// set elsewhere), pause or resume and stop (after a confirmation), the next run, and the last
// failure. Cancel closes it; Save sends the message and timing. Made over a RepeatEditor.
ColumnLayout {
    id: view

    required property QtObject editor
    // Cancel, or an action that went well.
    signal dismiss()

    function takeFocus() { messageField.forceActiveFocus() }

    spacing: 0
    Component.onCompleted: focusLater.start()

    Timer {
        id: focusLater

        interval: 0
        onTriggered: view.takeFocus()
    }

    Connections {
        target: view.editor
        function onDismissed() { view.dismiss() }
    }

    Label {
        objectName: "title"
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.topMargin: 14
        text: qsTr("Repeat")
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }

    ThemedForm {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredHeight: Math.min(contentHeight + 12, 520)

        Item { Layout.preferredHeight: 2 }

        FormSection {
            header: qsTr("Message")
            enabled: !view.editor.working

            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(2, Math.min(8, messageField.lineCount)) * 18 + 12

                TextArea {
                    id: messageField

                    objectName: "repeatMessage"
                    text: view.editor.prompt
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    KeyNavigation.priority: KeyNavigation.BeforeItem
                    KeyNavigation.tab: view.editor.hasChoice ? options.kindPicker : pauseButton
                    Accessible.name: qsTr("Message")
                    onTextChanged: if (text !== view.editor.prompt) view.editor.prompt = text
                }
            }
        }

        FormSection {
            header: qsTr("When")
            enabled: !view.editor.working

            Label {
                objectName: "repeatSummary"
                visible: !view.editor.hasChoice
                text: view.editor.summary
                textFormat: Text.PlainText
            }
            RepeatOptionsView {
                id: options

                Layout.fillWidth: true
                visible: view.editor.hasChoice
                host: view.editor
            }
        }

        FormSection {
            footer: view.editor.footer
            enabled: !view.editor.working

            Button {
                id: pauseButton

                objectName: "repeatPause"
                flat: true
                text: view.editor.pauseTitle
                onClicked: view.editor.togglePaused()
                contentItem: SymbolLabel {
                    title: pauseButton.text
                    systemImage: view.editor.pauseSymbol
                    color: Env.colors.accent
                }
            }
            Button {
                id: stopButton

                objectName: "repeatStop"
                flat: true
                text: qsTr("Stop Repeating")
                onClicked: view.editor.confirmingStop = true
                contentItem: SymbolLabel {
                    title: stopButton.text
                    systemImage: "stop.circle"
                    color: Env.colors.red
                }
            }
        }

        FormSection {
            visible: view.editor.problem.length > 0

            SymbolLabel {
                objectName: "repeatProblem"
                Layout.fillWidth: true
                title: view.editor.problem
                systemImage: "exclamationmark.triangle.fill"
                color: Env.colors.red
            }
        }
    }

    SheetButtons {
        Layout.fillWidth: true
        Layout.margins: 12
        confirmTitle: qsTr("Save")
        confirmEnabled: view.editor.canSave
        onCancelled: view.dismiss()
        onConfirmed: view.editor.save()
    }

    AppDialog {
        objectName: "stopConfirmation"
        // A set width: the title and the button row would otherwise size each other.
        width: 360
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: view.editor.confirmingStop
        title: qsTr("Stop repeating this message?")
        onClosed: view.editor.confirmingStop = false

        contentItem: Label {
            text: qsTr("The chat stays as it is; it just won't get this message again.")
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "cancelStop"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "confirmStop"
                text: qsTr("Stop Repeating")
                palette.buttonText: Env.colors.red
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: view.editor.stop()
            }
        }
    }
}
