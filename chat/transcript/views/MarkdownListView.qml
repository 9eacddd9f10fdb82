import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Reply
import Vantle.Transcript

// A Markdown list: one row per item, 6 points apart, the marker in a frame 22 points wide beside
// the item's blocks. The items' blocks stand one list deeper, each item keyed "<key>.i<position>"
// and followed by the file cards of the files it names.
Column {
    id: list

    property bool ordered: false
    property var items: []
    property Item host

    spacing: 6

    Repeater {
        model: list.items

        delegate: Row {
            id: row

            required property var modelData
            required property int index

            objectName: "markdownItem"
            width: list.width
            spacing: 6

            Item {
                width: 22
                height: marker.implicitHeight

                Label {
                    id: marker

                    objectName: "listMarker"
                    anchors.right: row.modelData.marker.trailing ? parent.right : undefined
                    anchors.horizontalCenter: row.modelData.marker.trailing ? undefined : parent.horizontalCenter
                    visible: row.modelData.marker.symbol.length === 0
                    text: row.modelData.marker.text
                    font.pixelSize: Math.round(14 * Env.markdownZoom)
                    color: Env.colors.secondaryText
                }

                Symbol {
                    objectName: "taskBox"
                    anchors.right: row.modelData.marker.trailing ? parent.right : undefined
                    anchors.horizontalCenter: row.modelData.marker.trailing ? undefined : parent.horizontalCenter
                    anchors.verticalCenter: marker.verticalCenter
                    visible: row.modelData.marker.symbol.length > 0
                    name: row.modelData.marker.symbol
                    size: Math.round(13 * Env.markdownZoom)
                    color: row.modelData.marker.tinted ? Env.colors.accent : Env.colors.secondaryText
                }
            }

            Column {
                width: row.width - 22 - row.spacing
                Env.markdownListDepth: list.Env.markdownListDepth + 1
                Env.markdownBlockKey: row.modelData.key

                // The item's blocks: a view of the same kind as the one holding the list.
                Loader {
                    id: blocks

                    width: parent.width
                    source: Qt.resolvedUrl("MarkdownBlocks.qml")
                    onLoaded: {
                        item.spacing = 6
                        item.source = Qt.binding(() => row.modelData.blocks)
                        item.host = Qt.binding(() => list.host)
                        item.width = Qt.binding(() => blocks.width)
                    }
                }

                ReplyFileCards {
                    width: parent.width
                    visible: list.host !== null
                    blockID: list.host ? list.host.replyId + "/" + row.modelData.key : ""
                    chatID: list.host ? list.host.chatId : ""
                    chatServerID: list.host ? list.host.serverId : ""
                }
            }
        }
    }
}
