import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// Under the last reply of a finished turn: copy all its replies as plain text, or from the More
// menu as Markdown, or select a part of them in a sheet.
Row {
    id: row

    property var replies: []
    // The menu and the sheet, made the first time they open: most rows never open them.
    property var madeObjects: ({})

    function made(name, component) {
        if (!madeObjects[name])
            madeObjects[name] = component.createObject(row)
        return madeObjects[name]
    }

    spacing: 2

    CopyFeedback {
        id: feedback

        title: qsTr("Copy")
    }

    AbstractButton {
        objectName: "copyTurn"
        width: 26
        height: 22
        padding: 0
        hoverEnabled: true
        Accessible.name: feedback.copied ? qsTr("Copied") : qsTr("Copy the reply")
        ToolTip.visible: hovered
        ToolTip.text: feedback.copied ? qsTr("Copied") : qsTr("Copy the reply")
        ToolTip.delay: 600
        onClicked: {
            TranscriptRules.copyTurn(row.replies)
            feedback.noteCopied()
        }

        contentItem: Item {
            Symbol {
                objectName: "copyTurnSymbol"
                anchors.centerIn: parent
                name: feedback.copied ? "checkmark" : "doc.on.doc"
                size: 13
                color: Env.colors.secondaryText
            }
        }
    }

    AbstractButton {
        id: more

        objectName: "moreTurn"
        width: 26
        height: 22
        padding: 0
        hoverEnabled: true
        Accessible.name: qsTr("More for the reply")
        ToolTip.visible: hovered
        ToolTip.text: qsTr("More")
        ToolTip.delay: 600
        onClicked: row.made("menu", menuComponent).popup(more, 0, more.height)

        contentItem: Item {
            Symbol {
                anchors.centerIn: parent
                name: "ellipsis"
                size: 13
                color: Env.colors.secondaryText
            }
        }
    }

    Component {
        id: menuComponent

        Menu {
            MenuItem {
                objectName: "copyMarkdown"
                text: qsTr("Copy as Markdown")
                onTriggered: TranscriptRules.copyTurnMarkdown(row.replies)
            }

            MenuItem {
                objectName: "selectText"
                text: qsTr("Select Text\u2026")
                onTriggered: row.made("sheet", sheetComponent).open()
            }
        }
    }

    Component {
        id: sheetComponent

        Popup {
            id: sheet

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
                        text: sheet.opened ? TranscriptRules.turnSelectionText(row.replies) : ""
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
    }
}
