import QtQuick
import Vantle.Window

// A web entry's live page. The page view comes from the web module, which is loaded (and with it
// the web engine) the first time a page shows. Takes what the page view takes (the entry's id, or
// the root model of the main window's detail) and gives what it gives.
Loader {
    id: host

    property string itemID: rootModel ? rootModel.detailItemID : ""
    property var rootModel: null
    readonly property var chatFindCommand: item ? item.chatFindCommand : null
    readonly property var documentZoom: item ? item.documentZoom : null

    objectName: "webPageHost"
    focus: true
    Component.onCompleted: {
        const page = Windows.moduleViewSource("webPage").toString()
        if (page.length > 0)
            setSource(page, {itemID: Qt.binding(() => host.itemID)})
    }
}
