import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Reply
import Vantle.Transcript

// An agent's Markdown reply: runs of formatted, selectable text (quotes with their bars, task
// boxes, links), code blocks and QR codes, tables and rules, one piece under the other. Pieces keep
// their views while the reply grows, and a growing run replaces only its tail.
Column {
    id: reply

    property string text
    property string replyId
    property TranscriptContext context
    property var marks: null
    readonly property string cwd: context ? context.cwd : ""
    readonly property bool inChat: context ? context.inChat : false
    readonly property string serverId: context && context.inChat ? context.serverId : ""
    readonly property string chatId: context && context.inChat ? context.chatId : ""
    readonly property int bodySize: Math.round(DisplaySizes.systemFontSize * Env.markdownZoom)
    // Where the reply shows, for its links and files.
    readonly property var where: ({ serverID: serverId, chatID: chatId, cwd: cwd, text: text, replyID: replyId })

    // A link clicked in the reply: web and mail addresses open, other schemes are asked about
    // first, files on the chat's server open by the person's choice.
    function openLink(link, blockKey) {
        return ReplyLinks.open(link, Object.assign({ blockKey: blockKey || "" }, where))
    }
    // The items of the menu over a link; none when it gets no menu of its own.
    function linkMenu(link) {
        return ReplyLinks.menu(link, where)
    }

    // A settled reply offers the files it links to as cards under their blocks.
    onTextChanged: offerFiles()
    onServerIdChanged: offerFiles()
    function offerFiles() {
        if (serverId.length > 0 && replyId.length > 0)
            ReplyDownloads.offer(serverId, replyId, cwd, text)
    }
    Component.onCompleted: offerFiles()
    Component.onDestruction: if (replyId.length > 0) ReplyDownloads.endOffers(replyId)

    spacing: 0

    ReplyData {
        id: replyData

        text: reply.text
        dark: Env.dark
        bodySize: reply.bodySize
        cardBlocks: reply.serverId.length > 0 && ReplyDownloads.revision >= 0 ? ReplyDownloads.cardBlocks(reply.replyId) : []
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
                               : piece.modelData.kind === "rule" ? rulePiece
                               : piece.modelData.kind === "cards" ? cardsPiece : null
                readonly property var entry: piece.modelData
            }
        }
    }

    Component {
        id: textPiece

        TextEdit {
            id: edit

            readonly property var entry: parent ? parent.entry : ({})
            readonly property alias filler: filler

            objectName: "replyText"
            readOnly: true
            selectByMouse: Env.transcriptSelectable
            activeFocusOnPress: Env.transcriptSelectable
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            color: Env.colors.text
            selectionColor: Env.colors.highlight
            selectedTextColor: Env.colors.highlightedText
            font.pixelSize: reply.bodySize
            property point pressedAt

            onLinkActivated: function(link) {
                reply.openLink(link, filler.blockAt(edit.positionAt(pressedAt.x, pressedAt.y)))
            }

            HoverHandler {
                cursorShape: edit.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
            }

            TapHandler {
                acceptedButtons: Qt.LeftButton
                gesturePolicy: TapHandler.DragThreshold
                grabPermissions: PointerHandler.ApprovesTakeOverByAnything
                onPressedChanged: if (pressed) edit.pressedAt = point.position
            }

            // A secondary click on a link: its own menu (file or link actions).
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: function(eventPoint) {
                    const link = edit.linkAt(eventPoint.position.x, eventPoint.position.y)
                    if (link.length === 0)
                        return
                    const items = reply.linkMenu(link)
                    if (items.length === 0)
                        return
                    linkMenu.link = link
                    linkMenu.entries = items
                    linkMenu.popup()
                }
            }

            ReplyTextDocument {
                id: filler

                document: edit.textDocument
                run: edit.entry.run
                dark: Env.dark
                textColor: Env.colors.text
                secondaryColor: Env.colors.secondaryText
                linkColor: Env.colors.accent
                accentColor: Env.colors.accent
            }

            FindHighlighter {
                document: edit.textDocument
                marks: reply.marks
                segments: filler.leaves
                matchColor: Env.colors.findMatch
                currentColor: Env.colors.findCurrent
            }

            // The bars of quoted paragraphs, behind the text.
            Repeater {
                model: filler.quoteBars

                delegate: Rectangle {
                    required property var modelData

                    objectName: "quoteBar"
                    z: -1
                    x: modelData.x
                    y: modelData.y
                    width: modelData.width
                    height: modelData.height
                    radius: 1.5
                    color: Env.colors.tertiaryText
                }
            }
        }
    }

    Component {
        id: codePiece

        Loader {
            id: fenced

            readonly property var entry: parent ? parent.entry : ({})
            readonly property var choice: ReplyRules.fencedBlock(entry.code || "", entry.language || "")

            sourceComponent: choice.kind === "qr" ? qrBlock : codeBlock

            Component {
                id: codeBlock

                Column {
                    spacing: 4

                    CodeBlock {
                        width: fenced.width
                        code: fenced.entry.code || ""
                        info: fenced.entry.language || ""
                        title: fenced.choice.title
                        context: reply.context
                        marks: reply.marks
                        blockKey: fenced.entry.key || ""
                    }

                    Label {
                        objectName: "qrTooLong"
                        width: fenced.width
                        visible: fenced.choice.kind === "qrTooLong"
                        text: fenced.choice.message
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Math.round(DisplaySizes.systemFontSize * 0.85)
                        color: Env.colors.secondaryText
                    }
                }
            }

            Component {
                id: qrBlock

                QRCodeBlock {
                    width: fenced.width
                    text: fenced.choice.text
                    label: fenced.choice.label
                    link: fenced.choice.link
                    where: reply.where
                }
            }
        }
    }

    Component {
        id: cardsPiece

        ReplyFileCards {
            readonly property var entry: parent ? parent.entry : ({})

            blockID: reply.replyId + "/" + (entry.key || "")
            chatID: reply.chatId
            chatServerID: reply.serverId
        }
    }

    Menu {
        id: linkMenu

        property string link
        property var entries: []

        objectName: "linkMenu"

        Instantiator {
            model: linkMenu.entries

            delegate: MenuItem {
                required property var modelData

                objectName: "linkMenu_" + modelData.action
                text: modelData.title
                ToolTip.visible: hovered && modelData.tip.length > 0
                ToolTip.text: modelData.tip
                onTriggered: ReplyLinks.runMenu(modelData.action, linkMenu.link, reply.where)
            }

            onObjectAdded: function(index, object) { linkMenu.insertItem(index, object) }
            onObjectRemoved: function(index, object) { linkMenu.removeItem(object) }
        }
    }

    Component {
        id: tablePiece

        MarkdownTableView {
            readonly property var entry: parent ? parent.entry : ({})

            table: entry.table
            blockKey: entry.key || ""
            marks: reply.marks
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
