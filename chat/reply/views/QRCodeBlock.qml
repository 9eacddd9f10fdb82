import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Reply

// A QR code block of a reply: its label, the code (click to enlarge, context menu to copy the
// text, save the image or open the link it holds) and the text under it.
Column {
    id: block

    property string text
    property string label
    // The link the text holds ("" for none), and whether the reply is shown in a chat.
    property string link
    // Where the reply shows: {serverID, chatID, cwd, text, replyID} (see ReplyLinks.open).
    property var where: ({})
    property string savedNote

    spacing: 6
    topPadding: 4
    bottomPadding: 4

    Label {
        objectName: "qrLabel"
        width: block.width
        visible: block.label.length > 0
        text: block.label
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.weight: Font.DemiBold
        color: Env.colors.text
    }

    AbstractButton {
        id: codeButton

        objectName: "qrButton"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: code.available
        width: 180
        height: 180
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Enlarge")
        Accessible.name: qsTr("QR code: ") + (block.label.length > 0 ? block.label : block.text)
        Accessible.description: qsTr("Enlarges it")
        onClicked: enlarged.show(block.text, block.label, false)

        contentItem: QRCodeImage {
            id: code

            objectName: "qrImage"
            text: block.text
            quietZone: 12
        }

        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: menu.popup()
        }

        Menu {
            id: menu

            objectName: "qrMenu"

            MenuItem {
                objectName: "qrCopyText"
                text: qsTr("Copy Text")
                onTriggered: Clipboard.copy(block.text)
            }
            MenuItem {
                objectName: "qrSaveImage"
                text: qsTr("Save Image…")
                onTriggered: block.savedNote = ReplyFiles.saveQRCode(block.text, block.label)
            }
            MenuSeparator {
                visible: block.link.length > 0
            }
            MenuItem {
                objectName: "qrOpenLink"
                visible: block.link.length > 0
                height: visible ? implicitHeight : 0
                text: qsTr("Open Link")
                onTriggered: ReplyLinks.open(block.link, block.where)
            }
        }
    }

    Label {
        objectName: "qrText"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(320, block.width)
        text: block.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideMiddle
        maximumLineCount: 4
        wrapMode: Text.Wrap
        font.family: Look.fixedFontFamily
        font.pixelSize: Math.round(DisplaySizes.systemFontSize * 0.85)
        color: Env.colors.secondaryText
    }

    Label {
        objectName: "qrSavedNote"
        width: block.width
        visible: block.savedNote.length > 0
        text: block.savedNote
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Math.round(DisplaySizes.systemFontSize * 0.85)
        color: Env.colors.secondaryText
    }

    QRCodePopup {
        id: enlarged
    }
}
