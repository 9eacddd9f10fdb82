import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers
import Vantle.Window
import Vantle.ChatWindow
import Vantle.Forwards
import Vantle.Terminal
import Vantle.Files
import Vantle.ChatActions

// What fills the main window's detail area: the one thing chosen (a chat, terminal, Files view,
// browser page, port forward, SSH Keys, the access grid, a server's page) or the empty state.
// The views of those things come with their own modules; their slots show what is chosen.
Item {
    id: detail

    required property RootViewModel model
    // The find commands of the chat shown here, for the menu bar.
    readonly property var chatFindCommand: content.item && content.item.chatFindCommand !== undefined
                                           ? content.item.chatFindCommand : null
    // The pane layout commands of the chat shown here.
    readonly property var paneLayoutCommand: content.item && content.item.paneLayoutCommand !== undefined
                                             ? content.item.paneLayoutCommand : null
    // The zoom commands of the terminal shown here, for the menu bar.
    readonly property var documentZoom: content.item && content.item.documentZoom !== undefined
                                        ? content.item.documentZoom : null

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
            case "server": return serverPage
            case "forward": return forwardPage
            case "terminal": return terminalSlot
            case "files": return filesSlot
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
            filesComponent: chatFiles
        }
    }

    // A Files tab beside a chat.
    Component {
        id: chatFiles

        FilesView {}
    }

    // A terminal, or what stands in the way of it.
    Component {
        id: terminalSlot

        TerminalDetailView {
            objectName: "terminalSlot"
            serverID: detail.model.detailServerID
            terminalID: detail.model.detailTerminalID
        }
    }

    // The Files view the main window's files selection names.
    Component {
        id: filesSlot

        FilesView {
            objectName: "filesSlot"
            followsSelection: true
        }
    }

    // A server's page comes with its own module.
    Component {
        id: serverPage

        Loader {
            objectName: "serverPageSlot"
            source: Windows.serverPageSource()
            onLoaded: {
                item.app = detail.model.app
                item.serverID = Qt.binding(() => detail.model.detailServerID)
                item.agentsSection = agentsSection
                item.advancedSection = advancedSection
                item.setUp.connect(() => detail.model.setUpServer(detail.model.detailServerID))
                item.editConnection.connect(() => detail.model.editConnection(detail.model.detailServerID))
                item.logIn.connect(() => detail.model.present("logIn", detail.model.detailServerID))
            }
        }
    }

    Component {
        id: agentsSection

        ServerPageAgents {}
    }

    Component {
        id: advancedSection

        ServerPageAdvanced {}
    }

    Component {
        id: forwardPage

        ForwardDetailView {}
    }

    Component {
        id: slot

        DetailSlot {
            kind: detail.model.detailKind
            serverName: server.name
        }
    }
}
