import QtQuick
import Vantle.Ui
import Vantle.Reply
import Vantle.Transcript

// A reply's Markdown as a stack of block views, chunk by chunk: paragraphs and headings as
// selectable text, lists with their markers, quotes with a bar, code blocks, tables and rules.
// Every text carries its find key ("c0.b2", "c0.b2.i0", …) for find in chat, and every block at
// the top of the reply, and every list item, gets the file cards of the files it names.
Column {
    id: view

    // The Markdown: a string, or a transcript item's MarkdownText.
    property var text: ""
    property string replyId
    property TranscriptContext context
    property var marks: null
    readonly property string cwd: context ? context.cwd : ""
    readonly property string serverId: context && context.inChat ? context.serverId : ""
    readonly property string chatId: context && context.inChat ? context.chatId : ""
    // Opens the links of a text shown outside a transcript (a document): an object with
    // openLink(link); null leaves them to the reply's rules.
    property QtObject linkHandler: null
    // Where the reply shows, for its links and files (see ReplyLinks.open).
    readonly property var where: ({ serverID: serverId, chatID: chatId, cwd: cwd, replyID: replyId,
                                    linkHandler: linkHandler, get text() { return chunkList.text } })

    objectName: "markdownText"
    spacing: 12

    onTextChanged: offerFiles()
    onServerIdChanged: offerFiles()
    function offerFiles() {
        if (serverId.length > 0 && replyId.length > 0)
            ReplyDownloads.offer(serverId, replyId, cwd, text)
    }
    Component.onCompleted: offerFiles()
    Component.onDestruction: if (replyId.length > 0) ReplyDownloads.endOffers(replyId)

    MarkdownChunkList {
        id: chunkList

        text: view.text
    }

    Repeater {
        model: chunkList.chunks

        delegate: MarkdownChunkView {
            required property string modelData
            required property int index

            width: view.width
            chunk: modelData
            host: view
            Env.markdownBlockKey: "c" + index
        }
    }
}
