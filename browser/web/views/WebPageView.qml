import QtQuick
import Vantle.Web

// The live page of a web entry: a view of the entry's tab with its bar. Each tab gets a view of
// its own, so choosing another entry gives the page up and the new view claims the other one. The
// main window's detail and a chat's side pane show it.
Item {
    id: root

    // The browser entry's id; the main window's detail gives its root model instead.
    property string itemID: rootModel ? rootModel.detailItemID : ""
    property var rootModel: null
    readonly property WebTab tab: itemID.length > 0 ? WebEngine.tabFor(itemID) : null
    // The window's Find commands while a page is shown.
    readonly property var chatFindCommand: tabView.item ? tabView.item.findCommand : null

    readonly property var documentZoom: tabView.item ? tabView.item.documentZoom : null

    objectName: "webPageView"

    Loader {
        id: tabView

        anchors.fill: parent
        focus: true
        sourceComponent: root.tab !== null ? oneTab : null

        Component {
            id: oneTab

            WebTabView {
                tab: root.tab
                downloads: WebEngine.downloads
                focus: true
            }
        }
    }

    // A new tab gets a new view.
    onTabChanged: {
        tabView.sourceComponent = null
        tabView.sourceComponent = Qt.binding(() => root.tab !== null ? oneTab : null)
    }
}
