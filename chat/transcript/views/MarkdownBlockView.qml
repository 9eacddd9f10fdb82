import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Reply
import Vantle.Transcript

// One block of Markdown by its kind: a paragraph or heading as selectable text with its find
// marks, a list, a quote (a bar beside its blocks, in the secondary style), a fenced block, a
// table or a rule.
Loader {
    id: view

    // A block of MarkdownBlockList.blocks.
    property var block
    property Item host

    sourceComponent: {
        switch (block ? block.kind : "") {
        case "": return null
        case "paragraph":
        case "heading": return textBlock
        case "list": return listBlock
        case "quote": return quoteBlock
        case "code": return codeBlock
        case "table": return tableBlock
        default: return ruleBlock
        }
    }

    Component {
        id: textBlock

        Item {
            implicitHeight: text.measuredHeight + text.y

            ReplyRunText {
                id: text

                objectName: view.block.kind === "heading" ? "markdownHeading" : "markdownParagraph"
                y: view.block.kind === "heading" ? view.block.topPadding : 0
                width: parent.width
                run: view.block.run
                leaf: view.block.key
                marks: view.host ? view.host.marks : null
                where: view.host ? view.host.where : ({})
                font.pixelSize: view.block.kind === "heading" ? view.block.size
                                                              : Math.round(14 * Env.markdownZoom)
            }
        }
    }

    Component {
        id: listBlock

        MarkdownListView {
            ordered: view.block.ordered
            items: view.block.items
            host: view.host
        }
    }

    Component {
        id: quoteBlock

        Item {
            implicitHeight: quoted.item ? quoted.item.implicitHeight : 0

            Rectangle {
                objectName: "quoteBar"
                width: 3
                height: parent.height
                radius: 1.5
                color: Env.colors.quaternaryText
            }

            // The quote's blocks: a view of the same kind as the one holding the quote.
            Loader {
                id: quoted

                x: 13
                width: parent.width - x
                source: Qt.resolvedUrl("MarkdownBlocks.qml")
                onLoaded: {
                    item.objectName = "quoteBlocks"
                    item.spacing = 12
                    item.source = Qt.binding(() => view.block.blocks)
                    item.host = Qt.binding(() => view.host)
                    item.width = Qt.binding(() => quoted.width)
                    item.opacity = 0.75
                }
            }
        }
    }

    Component {
        id: codeBlock

        CodeBlock {
            objectName: "markdownCode"
            source: view.block.code
            info: view.block.language
            context: view.host ? view.host.context : null
            marks: view.host ? view.host.marks : null
        }
    }

    Component {
        id: tableBlock

        MarkdownTableView {
            objectName: "markdownTable"
            table: view.block.table
            marks: view.host ? view.host.marks : null
            where: view.host ? view.host.where : ({})
        }
    }

    Component {
        id: ruleBlock

        Item {
            objectName: "markdownRule"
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
