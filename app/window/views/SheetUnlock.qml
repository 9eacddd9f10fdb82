import QtQuick
import Vantle.Account
import Vantle.Window

// The sheet that unlocks the account on this device. The sheet host loads it by its address
// the first time it is asked for.
UnlockAccountView {
    required property SheetHost sheetHost

    onDismiss: sheetHost.model.dismissSheet()
}
