import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// A link as a QR code, to carry it to another device: the code on a white card, the link's text
// and a button that copies it ("Copied" until the sheet closes). Done closes the sheet.
SheetChrome {
    id: sheet

    // The link's full text.
    property string link
    property bool copied: false
    signal dismiss()

    objectName: "linkQR"
    title: qsTr("QR Code")
    sheetWidth: 420
    minimumHeight: 520

    ColumnLayout {
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 24
            spacing: 18

            Rectangle {
                objectName: "codeCard"
                Layout.alignment: Qt.AlignHCenter
                visible: code.available
                implicitWidth: Math.min(280, sheet.width - 48) + 36
                implicitHeight: implicitWidth
                radius: 12
                color: "white"

                QRImage {
                    id: code

                    objectName: "code"
                    anchors.fill: parent
                    anchors.margins: 18
                    text: sheet.link
                    Accessible.name: qsTr("QR code for %1").arg(sheet.link)
                }
            }

            TextEdit {
                objectName: "linkText"
                Layout.fillWidth: true
                text: sheet.link
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                horizontalAlignment: TextEdit.AlignHCenter
                color: Env.colors.text
                font.family: Look.fixedFontFamily
                font.pixelSize: 12
            }

            Button {
                objectName: "copyLinkButton"
                Layout.alignment: Qt.AlignHCenter
                onClicked: {
                    Clipboard.copy(sheet.link)
                    sheet.copied = true
                }
                contentItem: SymbolLabel {
                    objectName: "copyLinkLabel"
                    title: sheet.copied ? qsTr("Copied") : qsTr("Copy Link")
                    systemImage: sheet.copied ? "checkmark" : "doc.on.doc"
                    color: Env.colors.text
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            cancelTitle: qsTr("Done")
            onCancelled: sheet.dismiss()
        }
    }
}
