import QtQuick
import Vantle.Ui
import Vantle.Reply

// The cards of the files one block of a reply offers, in path order, 7 points apart.
Column {
    id: strip

    // Reply id + "/" + the block's key.
    property string blockID
    property string chatID
    property string chatServerID

    readonly property var cards: ReplyDownloads.revision >= 0 ? ReplyDownloads.cards(blockID, chatServerID) : []

    objectName: "fileCards"
    spacing: 0

    Repeater {
        model: strip.cards

        delegate: Item {
            required property var modelData

            width: strip.width
            implicitHeight: fileCard.implicitHeight + 14

            ReplyFileCard {
                id: fileCard

                y: 7
                width: Math.min(parent.width, 560)
                height: implicitHeight
                entry: parent.modelData
                chatID: strip.chatID
                chatServerID: strip.chatServerID
            }
        }
    }
}
