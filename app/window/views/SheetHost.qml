import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers
import Vantle.Account
import Vantle.Window

// Presents the one window-level sheet the root view says is on screen; closing it (Escape, a
// click outside, or the sheet's own buttons) dismisses it through the root view.
Item {
    id: host

    required property RootViewModel model

    readonly property alias account: account

    AccountPrompts {
        id: account
    }

    SheetPopup {
        id: popup

        objectName: "sheet"
        parent: host
        visible: host.model.sheet !== "none"
        // A sheet that says it can't be closed now (Set Up while it runs) keeps Escape from closing it.
        closePolicy: content.item && content.item.closable === false ? Popup.NoAutoClose : Popup.CloseOnEscape
        onClosed: if (host.model.sheet !== "none") host.model.dismissSheet()

        // Every sheet is loaded by its address from the window's sheet table (Windows.sheet) the
        // first time one is asked for: a window opens without reading their modules.
        contentItem: Loader {
            id: content

            // The sheet on screen: its name in the table (a server's sheet by its kind), and which
            // one it is; the sheet stays as it is while that reads the same.
            readonly property string name: host.model.sheet === "sidebarSheet" ? host.model.sidebarSheetKind
                                           : host.model.sheet === "none" ? "" : host.model.sheet
            readonly property string choice: host.model.sheet === "sidebarSheet"
                                             ? "sidebarSheet/" + host.model.sidebarSheetID : name
            // What was shown last, and what the table says that sheet takes.
            property string shown: ""
            property var view: ({})

            function show() {
                if (choice === shown)
                    return
                shown = choice
                view = name.length > 0 ? Windows.sheet(name) : ({})
                if (!view.source)
                    sourceComponent = null
                else if (view.takesHost)
                    setSource(view.source, {sheetHost: host})
                else
                    setSource(view.source)
            }

            objectName: "sheetContent"
            onChoiceChanged: show()
            Component.onCompleted: show()
            // A sheet of a server gets its server and its own way to close; another sheet that
            // closes itself says so with its `dismiss`.
            onLoaded: {
                if (view.closesItself) {
                    item.dismiss.connect(host.model.dismissSheet)
                    return
                }
                if (!view.takesServer || !item.hasOwnProperty("serverID"))
                    return
                item.serverID = Qt.binding(() => host.model.sheetServerID)
                if (item.hasOwnProperty("keyFingerprint"))
                    item.keyFingerprint = Qt.binding(() => host.model.sheetKeyFingerprint)
                item.dismiss.connect(host.model.dismissSheet)
            }
        }
    }
}
