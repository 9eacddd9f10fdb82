import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The sheet that shows a whole long text: read-only and selectable, monospaced, its lines never
// wrapped, with its title, a Copy button and Done.
Popup {
    id: viewer

    property string title
    property string text

    parent: Overlay.overlay
    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.max(640, Math.min(820, parent ? parent.width - 40 : 820))
    height: Math.max(420, Math.min(620, parent ? parent.height - 40 : 620))
    padding: 0
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        color: Env.colors.windowBackground
        border.color: Env.colors.separator
        radius: 10
    }

    contentItem: Item {
        Label {
            id: heading

            objectName: "viewerTitle"
            x: 20
            y: 14
            width: parent.width - 40 - buttons.width
            text: viewer.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Env.colors.text
        }

        Row {
            id: buttons

            anchors.right: parent.right
            anchors.rightMargin: 14
            y: 8
            spacing: 8

            Button {
                objectName: "viewerCopy"
                text: qsTr("Copy")
                onClicked: Clipboard.copy(viewer.text, false)
            }

            ThemedPrimaryButton {
                objectName: "viewerDone"
                text: qsTr("Done")
                onClicked: viewer.close()
            }
        }

        ScrollView {
            anchors.fill: parent
            anchors.topMargin: 44
            clip: true

            TextEdit {
                objectName: "viewerText"
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.NoWrap
                text: viewer.text
                font.family: Look.fixedFontFamily
                font.pixelSize: 12
                padding: 8
                color: Env.colors.text
                selectionColor: Env.colors.highlight
                selectedTextColor: Env.colors.highlightedText
            }
        }
    }
}
