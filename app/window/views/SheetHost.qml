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

        // The sheets of other modules are loaded by their addresses the first time one is asked
        // for: a window opens without reading their modules.
        contentItem: Loader {
            id: content

            // The component or the address of the sheet on screen.
            readonly property var choice: {
                const sheet = host.model.sheet
                if (sheet === "chooseServer")
                    return chooseServer
                if (sheet === "addServer")
                    return "SheetAddServer.qml"
                if (sheet === "unlock")
                    return "SheetUnlock.qml"
                if (sheet === "account")
                    return "SheetAccount.qml"
                if (sheet === "sidebarSheet" && host.model.sidebarSheetKind === "checkIdentity")
                    return "SheetCheckIdentity.qml"
                if (sheet === "editForward")
                    return "SheetEditForward.qml"
                if (sheet === "qrLink")
                    return "SheetLinkQR.qml"
                if (sheet === "archive")
                    return "SheetArchive.qml"
                if (sheet === "device")
                    return "SheetDevice.qml"
                if (sheet === "usage")
                    return "SheetUsage.qml"
                if (sheet === "sidebarSheet" && host.model.sidebarSheetKind === "setUp")
                    return "SheetSetUp.qml"
                if (sheet === "sidebarSheet") {
                    const view = Windows.sheetViewSource(host.model.sidebarSheetKind)
                    if (view.toString().length > 0)
                        return Qt.createComponent(view)
                }
                return null
            }

            // What was shown last: the sheet stays as it is while the choice reads the same.
            property var shown: null

            function show() {
                if (choice === shown)
                    return
                shown = choice
                if (typeof choice === "string")
                    setSource(choice, {sheetHost: host})
                else
                    sourceComponent = choice
            }

            objectName: "sheetContent"
            onChoiceChanged: show()
            Component.onCompleted: show()
            // A sheet from another module: its server, and its own way to close.
            onLoaded: {
                if (host.model.sheet !== "sidebarSheet" || host.model.sidebarSheetKind === "checkIdentity"
                        || !item.hasOwnProperty("serverID"))
                    return
                item.serverID = Qt.binding(() => host.model.sheetServerID)
                if (item.hasOwnProperty("keyFingerprint"))
                    item.keyFingerprint = Qt.binding(() => host.model.sheetKeyFingerprint)
                item.dismiss.connect(host.model.dismissSheet)
            }
        }
    }

    Component {
        id: chooseServer

        NewChatServerSheet {
            onDismiss: host.model.dismissSheet()
        }
    }
}
