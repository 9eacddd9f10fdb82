import QtQuick
import Vantle.ChatPanes
import Vantle.Window

// The archived chats. The sheet host loads it by its address
// the first time it is asked for.
ArchivedChatsView {
    required property SheetHost sheetHost

    onDismiss: sheetHost.model.dismissSheet()
}
