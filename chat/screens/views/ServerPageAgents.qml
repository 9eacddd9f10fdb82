import QtQuick
import Vantle.ChatActions

// The Agents section of a server's page, over the page's app model and server.
ServerAgentsSection {
    id: part

    property QtObject app
    property string serverID

    agents: ServerAgentsModel {
        app: part.app
        serverId: part.serverID
    }
}
