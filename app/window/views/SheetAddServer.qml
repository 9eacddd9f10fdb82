import QtQuick
import Vantle.ServerSetup
import Vantle.Window

// The Add Server sheet of the main window. The sheet host loads it by its address
// the first time it is asked for.
AddServerSheet {
    required property SheetHost sheetHost

    group: sheetHost.model.addingServerGroup
    onAdded: serverID => sheetHost.model.serverAdded(serverID)
    onDismiss: sheetHost.model.dismissSheet()
}
