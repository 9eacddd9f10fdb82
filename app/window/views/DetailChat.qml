import QtQuick
import Vantle.ChatWindow
import Vantle.Files
import Vantle.Window

// A chat in the main window's detail area: the chat itself, or the login panels while its server
// needs them. The detail area loads it by its address the first time a chat is chosen.
ChatSlotView {
    required property RootViewModel rootModel

    objectName: "chatSlot"
    serverID: rootModel.detailServerID
    chatID: rootModel.detailChatID
    draft: rootModel.detailIsDraft
    filesComponent: chatFiles
    pageSource: Windows.moduleViewSource("browserPage")

    // A Files tab beside the chat.
    Component {
        id: chatFiles

        FilesView {}
    }
}
