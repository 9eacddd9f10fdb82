import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// An agent's Markdown reply: runs of formatted, selectable text, code blocks, tables and rules,
// one piece under the other. Pieces keep their views while the reply grows.
Column {
    id: reply

    property string text
    property string replyId
    property TranscriptContext context
    property var marks: null

    spacing: 0

    ReplyData {
        id: replyData

        text: reply.text
        dark: Env.dark
        bodySize: Math.round(DisplaySizes.systemFontSize * Env.markdownZoom)
    }

    Repeater {
        model: replyData.model

        delegate: Item {
            id: piece

            required property var modelData
            required property int index

            width: reply.width
            implicitHeight: loader.implicitHeight + (index > 0 ? modelData.gap : 0)

            Loader {
                id: loader

                x: piece.modelData.indent
                y: piece.index > 0 ? piece.modelData.gap : 0
                width: piece.width - x
                sourceComponent: piece.modelData.kind === "text" ? textPiece
                               : piece.modelData.kind === "code" ? codePiece
                               : piece.modelData.kind === "table" ? tablePiece
                               : piece.modelData.kind === "rule" ? rulePiece : null
                readonly property var entry: piece.modelData
            }
        }
    }

    Component {
        id: textPiece

        TextEdit {
            id: edit

            readonly property var entry: parent ? parent.entry : ({})

            objectName: "replyText"
            readOnly: true
            selectByMouse: Env.transcriptSelectable
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            color: Env.colors.text
            selectionColor: Env.colors.highlight
            selectedTextColor: Env.colors.highlightedText
            font.pixelSize: Math.round(DisplaySizes.systemFontSize * Env.markdownZoom)
            onLinkActivated: function(link) { TranscriptRules.openLink(link) }

            HoverHandler {
                cursorShape: edit.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
            }

            ReplyTextDocument {
                document: edit.textDocument
                run: edit.entry.run
                dark: Env.dark
                textColor: Env.colors.text
                secondaryColor: Env.colors.secondaryText
                linkColor: Env.colors.accent
                accentColor: Env.colors.accent
            }
        }
    }

    Component {
        id: codePiece

        CodeBlock {
            id: codeBlock

            readonly property var entry: parent ? parent.entry : ({})

            code: entry.code || ""
            info: entry.language || ""
            title: (entry.language || "").length > 0 ? entry.language.split(" ")[0] : qsTr("Code")
            context: reply.context
            marks: reply.marks
            blockKey: entry.id || ""
        }
    }

    Component {
        id: tablePiece

        Flickable {
            id: tableScroll

            readonly property var entry: parent ? parent.entry : ({})

            implicitHeight: grid.implicitHeight + 4
            contentWidth: Math.max(width, grid.implicitWidth)
            contentHeight: grid.implicitHeight
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentWidth > width
            clip: true

            Grid {
                id: grid

                columns: Math.max(1, (tableScroll.entry.header || []).length)
                columnSpacing: 16
                rowSpacing: 4

                Repeater {
                    model: {
                        const cells = []
                        for (const cell of (tableScroll.entry.header || []))
                            cells.push({ text: cell, header: true })
                        for (const row of (tableScroll.entry.rows || []))
                            for (const cell of row)
                                cells.push({ text: cell, header: false })
                        return cells
                    }

                    delegate: Label {
                        required property var modelData

                        text: modelData.text
                        textFormat: Text.PlainText
                        font.pixelSize: Math.round(DisplaySizes.systemFontSize * Env.markdownZoom)
                        font.weight: modelData.header ? Font.DemiBold : Font.Normal
                        color: Env.colors.text
                    }
                }
            }
        }
    }

    Component {
        id: rulePiece

        Item {
            implicitHeight: 9

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 1
                color: Env.colors.separator
            }
        }
    }
}
