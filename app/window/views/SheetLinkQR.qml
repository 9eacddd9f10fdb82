import QtQuick
import Vantle.Forwards
import Vantle.Window

// The QR code of a port forward's link. The sheet host loads it by its address
// the first time it is asked for.
LinkQRSheet {
    required property SheetHost sheetHost

    link: ForwardsEngine.qrLink()
    onDismiss: sheetHost.model.dismissSheet()
}
