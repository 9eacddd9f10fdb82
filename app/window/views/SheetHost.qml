import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers
import Vantle.ServerSetup
import Vantle.Account
import Vantle.Window
import Vantle.Forwards
import Vantle.ChatPanes
import Vantle.ChatActions

// Presents the one window-level sheet the root view says is on screen; closing it (Escape, a
// click outside, or the sheet's own buttons) dismisses it through the root view.
Item {
    id: host

    required property RootViewModel model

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

        contentItem: Loader {
            id: content

            objectName: "sheetContent"
            // A sheet from another module: its server, and its own way to close.
            onLoaded: {
                if (host.model.sheet !== "sidebarSheet" || host.model.sidebarSheetKind === "checkIdentity"
                        || !item.hasOwnProperty("serverID"))
                    return
                item.serverID = Qt.binding(() => host.model.sheetServerID)
                item.dismiss.connect(host.model.dismissSheet)
            }
            sourceComponent: {
                const sheet = host.model.sheet
                if (sheet === "chooseServer")
                    return chooseServer
                if (sheet === "addServer")
                    return addServer
                if (sheet === "unlock")
                    return unlock
                if (sheet === "account" && account.removedNotice.length > 0)
                    return removedNotice
                if (sheet === "sidebarSheet" && host.model.sidebarSheetKind === "checkIdentity")
                    return checkIdentity
                if (sheet === "editForward")
                    return editForward
                if (sheet === "qrLink")
                    return linkQR
                if (sheet === "archive")
                    return archivedChats
                if (sheet === "sidebarSheet" && host.model.sidebarSheetKind === "setUp")
                    return setUp
                if (sheet === "sidebarSheet") {
                    const view = Windows.sheetViewSource(host.model.sidebarSheetKind)
                    if (view.toString().length > 0)
                        return Qt.createComponent(view)
                }
                return placeholder
            }
        }
    }

    Component {
        id: chooseServer

        NewChatServerSheet {
            onDismiss: host.model.dismissSheet()
        }
    }

    Component {
        id: addServer

        AddServerSheet {
            group: host.model.addingServerGroup
            onAdded: serverID => host.model.serverAdded(serverID)
            onDismiss: host.model.dismissSheet()
        }
    }

    Component {
        id: unlock

        UnlockAccountView {
            onDismiss: host.model.dismissSheet()
        }
    }

    Component {
        id: removedNotice

        RemovedNoticeView {
            onDismiss: {
                host.model.dismissSheet()
                account.dismissRemovedNotice()
            }
        }
    }

    Component {
        id: checkIdentity

        CheckIdentityView {
            serverID: host.model.sheetServerID
            onDismiss: host.model.dismissSheet()
        }
    }

    // Given its server and its way to close by the loader, as the other server sheets are.
    Component {
        id: setUp

        SetupServerView {
            connectCards: setupConnectCards
            planRow: setupPlanRow
        }
    }

    Component {
        id: setupPlanRow

        SetupPlanRow {
            app: host.model.app
        }
    }

    Component {
        id: setupConnectCards

        SetupConnectCards {
            app: host.model.app
        }
    }

    Component {
        id: editForward

        ForwardEditorSheet {}
    }

    Component {
        id: linkQR

        LinkQRSheet {
            link: ForwardsEngine.qrLink()
            onDismiss: host.model.dismissSheet()
        }
    }

    Component {
        id: archivedChats

        ArchivedChatsView {
            onDismiss: host.model.dismissSheet()
        }
    }

    Component {
        id: placeholder

        SheetPlaceholder {
            sheet: host.model.sheet
            sidebarSheetKind: host.model.sidebarSheetKind
            serverName: host.model.sheetServerName
            onDismiss: host.model.dismissSheet()
        }
    }
}
