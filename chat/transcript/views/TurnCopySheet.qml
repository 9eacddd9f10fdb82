import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The sheet in which a part of a finished turn's replies can be selected, as plain text.
Popup {
    id: sheet

    required property TurnCopyButtons row

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    width: 620
    height: Math.max(420, Math.min(620, parent ? parent.height - 40 : 620))
    padding: 0
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        color: Env.colors.windowBackground
        border.color: Env.colors.separator
        radius: 10
    }

    contentItem: SheetChrome {
        title: qsTr("Select Text")
        sheetWidth: 620
        minimumHeight: 420
        fillsHeight: true

        ScrollView {
            clip: true

            TextEdit {
                objectName: "selectTextBody"
                width: 580
                padding: 20
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: sheet.opened ? sheet.row.selectionText() : ""
                color: Env.colors.text
            }
        }
    }

    ThemedPrimaryButton {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        text: qsTr("Done")
        onClicked: sheet.close()
    }
}
