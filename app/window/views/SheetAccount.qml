import QtQuick
import Vantle.Account
import Vantle.Window

// The account page as a sheet, which the window opens by itself when this device was removed
// from the account elsewhere. The sheet host loads it by its address the first time it is asked for.
AccountSheetView {
    required property SheetHost sheetHost

    onDismiss: sheetHost.model.dismissSheet()
}
