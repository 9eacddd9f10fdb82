import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers
import Vantle.Window

// Presents the one window-level sheet the root view says is on screen; closing it (Escape, a
// click outside, or the sheet's own buttons) dismisses it through the root view.
Item {
    id: host

    required property RootViewModel model

    Popup {
        id: popup

        objectName: "sheet"
        parent: host
        anchors.centerIn: parent
        modal: true
        padding: 0
        visible: host.model.sheet !== "none"
        closePolicy: Popup.CloseOnEscape
        onClosed: if (host.model.sheet !== "none") host.model.dismissSheet()

        background: Rectangle {
            radius: 10
            color: Env.colors.windowBackground
            border.width: 0.5
            border.color: Env.colors.separator
        }

        contentItem: Loader {
            objectName: "sheetContent"
            sourceComponent: {
                const sheet = host.model.sheet
                if (sheet === "chooseServer")
                    return chooseServer
                if (sheet === "sidebarSheet" && host.model.sidebarSheetKind === "checkIdentity")
                    return checkIdentity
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
        id: checkIdentity

        CheckIdentityView {
            serverID: host.model.sheetServerID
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
