import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers
import Vantle.Window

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
    // The least width what is shown here needs (a chat with its pane beside it).
    readonly property real minimumWidth: content.item && content.item.minimumWidth !== undefined
                                         ? content.item.minimumWidth : 0
    // The zoom commands of the terminal shown here, for the menu bar.
    readonly property var documentZoom: content.item && content.item.documentZoom !== undefined
                                        ? content.item.documentZoom : null

    ServerRecord {
        id: server

        serverID: detail.model.detailServerID
    }

    // The views of a chat, a terminal, Files, a port forward and a server's page are loaded by
    // their addresses the first time one is chosen: a window that opens on the empty state reads
    // none of their modules.
    Loader {
        id: content

        readonly property string kind: detail.model.detailKind
        readonly property var views: ({
            chat: "DetailChat.qml", server: "DetailServer.qml", forward: "DetailForward.qml",
            terminal: "DetailTerminal.qml", files: "DetailFiles.qml",
            browser: "DetailBrowser.qml"
        })

        // The kind shown: a view stays while the kind reads the same.
        property string shownKind
        property bool showing: false

        function show() {
            if (showing && kind === shownKind)
                return
            showing = true
            shownKind = kind
            const page = kind === "keys" ? Windows.moduleViewSource("keysPage").toString()
                       : kind === "access" ? Windows.moduleViewSource("accessPage").toString() : ""
            if (views.hasOwnProperty(kind))
                setSource(views[kind], {rootModel: detail.model})
            else if (page.length > 0)
                setSource(page, {rootModel: detail.model})
            else
                sourceComponent = kind === "placeholder" ? empty : slot
        }

        objectName: "detailContent"
        anchors.fill: parent
        onKindChanged: show()
        Component.onCompleted: show()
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

    Component {
        id: slot

        DetailSlot {
            kind: detail.model.detailKind
            serverName: server.name
        }
    }
}
