import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers
import Vantle.Window
import Vantle.ChatWindow

// What fills the main window's detail area: the one thing chosen (a chat, terminal, Files view,
// browser page, port forward, SSH Keys, the access grid, a server's page) or the empty state.
// The views of those things come with their own modules; their slots show what is chosen.
Item {
    id: detail

    required property RootViewModel model
    // The find commands of the chat shown here, for the menu bar.
    readonly property var chatFindCommand: content.item && content.item.chatFindCommand !== undefined
                                           ? content.item.chatFindCommand : null

    ServerRecord {
        id: server

        serverID: detail.model.detailServerID
    }

    Loader {
        id: content

        objectName: "detailContent"
        anchors.fill: parent
        sourceComponent: {
            switch (detail.model.detailKind) {
            case "chat": return chatSlot
            case "placeholder": return empty
            default: return slot
            }
        }
    }

    Component {
        id: empty

        Item {
            ContentUnavailable {
                objectName: "placeholder"
                anchors.centerIn: parent
                title: qsTr("No Chat Selected")
                systemImage: "bubble.left.and.text.bubble.right"
                description: qsTr("Choose a chat, or a server to start one on.")
            }
        }
    }

    // A chat: the chat itself, or the login panels while its server needs them.
    Component {
        id: chatSlot

        ChatSlotView {
            objectName: "chatSlot"
            serverID: detail.model.detailServerID
            chatID: detail.model.detailChatID
            draft: detail.model.detailIsDraft
        }
    }

    Component {
        id: slot

        DetailSlot {
            kind: detail.model.detailKind
            serverName: server.name
        }
    }
}
