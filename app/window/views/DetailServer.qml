import QtQuick
import Vantle.ChatActions
import Vantle.Window

// A server's page in the main window's detail area; the page comes with its own module, the agents
// and advanced sections with this one's. The detail area loads it by its address the first time a
// server is chosen.
Loader {
    id: slot

    required property RootViewModel rootModel

    objectName: "serverPageSlot"
    source: Windows.serverPageSource()
    onLoaded: {
        item.app = slot.rootModel.app
        item.serverID = Qt.binding(() => slot.rootModel.detailServerID)
        item.agentsSection = agentsSection
        item.advancedSection = advancedSection
        item.setUp.connect(() => slot.rootModel.setUpServer(slot.rootModel.detailServerID))
        item.editConnection.connect(() => slot.rootModel.editConnection(slot.rootModel.detailServerID))
        item.logIn.connect(() => slot.rootModel.present("logIn", slot.rootModel.detailServerID))
    }

    Component {
        id: agentsSection

        ServerPageAgents {}
    }

    Component {
        id: advancedSection

        ServerPageAdvanced {}
    }
}
