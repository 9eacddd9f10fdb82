import QtQuick
import Vantle.Ui
import Vantle.Reply
import Vantle.Transcript

// Blocks of Markdown one under the other, each keyed "<key>.b<position>"; outside lists each
// block is followed by the file cards of the files it names (inside a list the item has them).
Column {
    id: blocks

    // A chunk's Markdown, or the blocks of a quote or list item.
    property var source
    // The MarkdownText these blocks belong to.
    property Item host
    // What the blocks inherit: their key, how many lists they stand in, the zoom, the appearance.
    readonly property string blockKey: Env.markdownBlockKey
    readonly property int listDepth: Env.markdownListDepth
    readonly property real zoom: Env.markdownZoom
    readonly property bool dark: Env.dark

    MarkdownBlockList {
        id: list

        source: blocks.source
        key: blocks.blockKey
        depth: blocks.listDepth
        zoom: blocks.zoom
        dark: blocks.dark
    }

    Repeater {
        model: list.blocks

        delegate: Column {
            required property var modelData

            width: blocks.width
            Env.markdownBlockKey: modelData.key

            MarkdownBlockView {
                width: parent.width
                block: parent.modelData
                host: blocks.host
            }

            ReplyFileCards {
                width: parent.width
                visible: blocks.listDepth === 0 && blocks.host !== null
                blockID: blocks.host ? blocks.host.replyId + "/" + parent.modelData.key : ""
                chatID: blocks.host ? blocks.host.chatId : ""
                chatServerID: blocks.host ? blocks.host.serverId : ""
            }
        }
    }
}
