import QtQuick
import Vantle.Terminal
import Vantle.Window

// A terminal in the main window's detail area, or what stands in the way of it. The detail area
// loads it by its address the first time a terminal is chosen.
TerminalDetailView {
    required property RootViewModel rootModel

    objectName: "terminalSlot"
    serverID: rootModel.detailServerID
    terminalID: rootModel.detailTerminalID
}
