import QtQuick
import Vantle.Documents
import Vantle.Servers
import Vantle.Window

// The browser entry the main window's selection names: a server's document, or the place of a
// web page. The detail area loads it by its address the first time a browser entry is chosen.
Item {
    id: browser

    required property RootViewModel rootModel

    objectName: "browserSlot"

    ServerRecord {
        id: server

        serverID: browser.rootModel.detailServerID
    }

    DocumentView {
        id: documentView

        anchors.fill: parent
        itemID: browser.rootModel.detailBrowserItemID
        visible: !document.exists || document.isDocument
    }

    DetailSlot {
        anchors.fill: parent
        visible: !documentView.visible
        kind: "browser"
        serverName: server.name
    }
}
