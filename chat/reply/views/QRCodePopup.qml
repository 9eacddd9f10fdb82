import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Reply

// A text shown large as a QR code over the window, to scan with a phone: its label, the code,
// the text itself, and buttons that copy the text and save the code as a picture. A link is
// shared this way, since the desktop has no share sheet.
Popup {
    id: sheet

    property string text
    property string label
    // "Copy Link" rather than "Copy Text" for a link.
    property bool isLink: false
    property string savedNote

    function show(text, label, isLink) {
        sheet.text = text
        sheet.label = label || ""
        sheet.isLink = isLink === true
        sheet.savedNote = ""
        open()
    }

    objectName: "qrSheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 24
    width: 440

    onOpened: copyButton.copied = false

    background: Rectangle {
        radius: 10
        color: Env.colors.window
        border.color: Env.colors.separator
    }

    contentItem: Column {
        spacing: 18

        Label {
            objectName: "qrSheetTitle"
            width: parent.width
            text: sheet.label.length > 0 ? sheet.label : qsTr("QR Code")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.weight: Font.DemiBold
            color: Env.colors.text
        }
        QRCodeImage {
            id: code

            objectName: "qrSheetImage"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: code.available
            width: 320
            height: 320
            quietZone: 20
            text: sheet.text
        }
        TextEdit {
            objectName: "qrSheetText"
            width: parent.width
            readOnly: true
            selectByMouse: true
            text: sheet.text
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.WrapAnywhere
            horizontalAlignment: TextEdit.AlignHCenter
            font.family: Look.fixedFontFamily
            color: Env.colors.text
        }
        Label {
            objectName: "qrSheetSavedNote"
            width: parent.width
            visible: sheet.savedNote.length > 0
            text: sheet.savedNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Math.round(DisplaySizes.systemFontSize * 0.85)
            color: Env.colors.secondaryText
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            CapsuleButton {
                id: copyButton

                property bool copied: false

                objectName: "qrSheetCopy"
                anchors.verticalCenter: parent.verticalCenter
                systemImage: copied ? "checkmark" : "doc.on.doc"
                title: copied ? qsTr("Copied") : sheet.isLink ? qsTr("Copy Link") : qsTr("Copy Text")
                onClicked: {
                    Clipboard.copy(sheet.text)
                    copied = true
                }
            }
            CapsuleButton {
                objectName: "qrSheetSave"
                anchors.verticalCenter: parent.verticalCenter
                visible: code.available
                systemImage: "square.and.arrow.down"
                title: qsTr("Save Image…")
                onClicked: sheet.savedNote = ReplyFiles.saveQRCode(sheet.text, sheet.label)
            }
            ThemedPrimaryButton {
                objectName: "qrSheetDone"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Done")
                onClicked: sheet.close()
            }
        }
    }
}
