import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers
import Vantle.ChatWindow
import Vantle.ChatPanes

// The one place a chat is put on screen, in the main window's detail area and as a Chat window's
// content: the chat, or what stands in the way of it (a login, a network that refuses the server,
// connecting). Another chat brings a fresh chat view, with fresh scroll place, paging and find.
Item {
    id: root

    property string serverID
    property string chatID
    property bool draft: false
    readonly property alias slot: slot
    // The shown chat's find commands for the menu bar; none while no chat is shown.
    readonly property var chatFindCommand: chatLoader.item && chatLoader.item.content ? chatLoader.item.content.chatFindCommand : null
    // The View menu's pane commands for the chat: shown, current layout, toggle and choose.
    readonly property var paneLayoutCommand: chatLoader.item && !root.draft ? chatLoader.item.paneLayoutCommand : null
    // The zoom commands of the document or terminal beside the chat.
    readonly property var documentZoom: chatLoader.item && !root.draft ? chatLoader.item.documentZoom : null
    // The least width the chat shown needs (with its pane beside it).
    readonly property real minimumWidth: chatLoader.item && !root.draft ? chatLoader.item.minimumWidth : 0
    // What shows a Files tab beside the chat: the windows give the files view (see ChatWithPane).
    property Component filesComponent: null
    // What shows a page tab beside the chat: the address of the windows' web page view.
    property url pageSource

    ChatSlot {
        id: slot

        serverID: root.serverID
        chatID: root.chatID
        draft: root.draft
    }

    Loader {
        id: chatLoader

        objectName: "chatContent"
        anchors.fill: parent
        // The model the view is made for: a new model object gets a new view, made for it. It
        // changes only between makings: what a view's making sets off (the chat marked read as it
        // opens, and the chat list changing with it) may tell of the slot's model again, and a
        // view made again from within its own making is thrown away half made, while Qt goes on
        // making its rows in what it freed. A model that changes meanwhile is followed on the
        // next turn.
        property var shownModel: null
        property bool making: false
        active: shownModel !== null

        function follow() {
            if (chatLoader === null || slot.model === chatLoader.shownModel)
                return
            if (chatLoader.making) {
                Qt.callLater(chatLoader.follow)
                return
            }
            chatLoader.making = true
            chatLoader.shownModel = null
            chatLoader.shownModel = slot.model
            chatLoader.making = false
        }
        Component.onCompleted: follow()
        sourceComponent: Component {
            ChatWithPane {
                objectName: "chatWithPane"
                chatID: root.draft ? "" : root.chatID
                serverID: root.serverID
                filesComponent: root.filesComponent
                pageSource: root.pageSource

                ChatView {
                    anchors.fill: parent
                    session: chatLoader.shownModel
                    serverID: root.serverID
                    serverName: slot.serverName
                }
            }
        }

        Connections {
            target: slot

            function onModelChanged() { chatLoader.follow() }
        }
    }

    LoginNeededView {
        objectName: "loginNeeded"
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 460)
        visible: slot.shows === "login"
        serverID: root.serverID
    }

    RefusingNetworkView {
        objectName: "refusingNetwork"
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 460)
        visible: slot.shows === "network"
        serverID: root.serverID
    }

    Column {
        objectName: "connecting"
        anchors.centerIn: parent
        spacing: 8
        visible: slot.shows === "connecting"

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
            width: 24
            height: 24
        }
        Label {
            text: qsTr("Connecting…")
            color: Env.colors.secondaryText
        }
    }
}
