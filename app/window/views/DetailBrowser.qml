import QtQuick
import Vantle.ChatPanes
import Vantle.Documents
import Vantle.Servers
import Vantle.Ui
import Vantle.Window

// The browser entry the main window's selection names: a server's document, or a web page, live
// where the windows give a web view and otherwise its place. The detail area loads it by its address the first time a browser entry is chosen.
Item {
    id: browser

    required property RootViewModel rootModel

    objectName: "browserSlot"
    // A document's zoom commands for the menu bar.
    readonly property var documentZoom: documentView.visible ? documentView.documentZoom
                                        : livePage.active && livePage.item && livePage.item.documentZoom !== undefined
                                          ? livePage.item.documentZoom : null
    // A web page's Find commands for the menu bar.
    readonly property var chatFindCommand: livePage.active && livePage.item && livePage.item.chatFindCommand !== undefined
                                           ? livePage.item.chatFindCommand : null

    ServerRecord {
        id: server

        serverID: browser.rootModel.detailServerID
    }

    // The page above the asks waiting for the person in the chat that opened it.
    Item {
        id: pageArea

        width: parent.width
        height: parent.height - waitingTray.height
    }

    DocumentView {
        id: documentView

        anchors.fill: pageArea
        itemID: browser.rootModel.detailItemID
        visible: !document.exists || document.isDocument
    }

    // A web page, live, in the view the windows give.
    Loader {
        id: livePage

        readonly property string page: Windows.moduleViewSource("browserPage").toString()

        objectName: "livePage"
        anchors.fill: pageArea
        active: !documentView.visible && page.length > 0
        Component.onCompleted: {
            if (page.length > 0)
                setSource(page, {rootModel: browser.rootModel})
        }
    }

    DetailSlot {
        anchors.fill: pageArea
        visible: !documentView.visible && !livePage.active
        kind: "browser"
        serverName: server.name
    }

    WaitingTray {
        id: waitingTray

        y: browser.height - height
        width: browser.width
        height: implicitHeight
        itemID: browser.rootModel.detailItemID

        Behavior on height {
            enabled: !Env.reduceMotion
            NumberAnimation { duration: 220; easing.type: Easing.OutQuad }
        }
    }
}
