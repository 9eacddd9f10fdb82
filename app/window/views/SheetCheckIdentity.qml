import QtQuick
import Vantle.Servers
import Vantle.Window

// The sheet that checks a server's identity. The sheet host loads it by its address
// the first time it is asked for.
CheckIdentityView {
    required property SheetHost sheetHost

    serverID: sheetHost.model.sheetServerID
    onDismiss: sheetHost.model.dismissSheet()
}
