import QtQuick
import Vantle.Account
import Vantle.Window

// The notice that this device was removed from the account. The sheet host loads it by its address
// the first time it is asked for.
RemovedNoticeView {
    required property SheetHost sheetHost

    onDismiss: {
        sheetHost.model.dismissSheet()
        sheetHost.account.dismissRemovedNotice()
    }
}
