import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Files

// The administrator password sheet of a pane (or of an owner change), and the read-only view of
// a file read that way. The password field's text goes into the request only; closing the sheet
// wipes it.
Item {
    id: sheets

    // The pane whose questions are answered, or another model (the information sheet's).
    property alias pane: own.pane
    property AdminSheetModel model: own
    readonly property AdminSheetModel admin: model ? model : own

    AdminSheetModel {
        id: own
    }

    AppDialog {
        id: passwordSheet

        objectName: "adminPasswordSheet"
        visible: sheets.admin.shown
        title: sheets.admin.title
        width: 440
        initialFocus: passwordField
        defaultButton: confirmButton
        onRejected: sheets.admin.close()
        onClosed: passwordField.text = ""

        ColumnLayout {
            width: 400
            spacing: 10

            ColumnLayout {
                visible: sheets.admin.opening !== null && !sheets.admin.opening.stuck
                Layout.fillWidth: true
                spacing: 6

                Label {
                    text: sheets.admin.fieldLabel
                    textFormat: Text.PlainText
                }
                TextField {
                    id: passwordField

                    objectName: "adminPassword"
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    text: sheets.admin.opening ? sheets.admin.opening.password : ""
                    onTextEdited: if (sheets.admin.opening) sheets.admin.opening.password = text
                    onAccepted: sheets.admin.submit()
                }
                CheckBox {
                    objectName: "savePassword"
                    visible: sheets.admin.opening !== null && sheets.admin.opening.offerSave
                    text: qsTr("Save password")
                    checked: sheets.admin.opening !== null && sheets.admin.opening.save
                    onToggled: sheets.admin.opening.save = checked
                }
                Label {
                    objectName: "adminExplanation"
                    Layout.fillWidth: true
                    text: sheets.admin.explanation
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Env.colors.secondaryText
                    font.pixelSize: 11
                }
            }

            SymbolLabel {
                objectName: "adminProblem"
                visible: sheets.admin.opening !== null && sheets.admin.opening.problem.length > 0
                title: sheets.admin.opening ? sheets.admin.opening.problem : ""
                systemImage: "exclamationmark.triangle.fill"
                color: Env.colors.red
            }
        }

        // The confirming button takes no role: the box would close the dialog at a click on an
        // accepting one, before sudo answered, and a refused password would then show nowhere
        // (with the sheet gone for good while its request lived on). The sheet goes when its
        // request succeeded or is cancelled. A button without a role comes last, after Cancel.
        footer: DialogButtonBox {
            Button {
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                id: confirmButton

                objectName: "adminConfirm"
                text: sheets.admin.confirmTitle
                enabled: sheets.admin.canSubmit && !sheets.admin.submitting
                onClicked: sheets.admin.submit()
            }
        }
    }

    AppDialog {
        objectName: "adminPreview"
        visible: sheets.admin.previewShown && !sheets.admin.shown
        title: sheets.admin.previewTitle
        width: 720
        height: 520
        onClosed: sheets.admin.closePreview()
        standardButtons: Dialog.Ok

        ColumnLayout {
            anchors.fill: parent
            spacing: 6

            SymbolLabel {
                Layout.alignment: Qt.AlignHCenter
                title: qsTr("Opened as administrator")
                systemImage: "lock.shield"
                color: Env.colors.secondaryText
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true

                TextArea {
                    objectName: "adminPreviewText"
                    readOnly: true
                    text: sheets.admin.previewText
                    textFormat: TextEdit.PlainText
                    font.family: "monospace"
                    wrapMode: TextEdit.NoWrap
                }
            }
        }
    }
}
