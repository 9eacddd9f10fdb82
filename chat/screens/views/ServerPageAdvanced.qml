import QtQuick
import Vantle.ChatActions

// The Advanced section of a server's page, over the page's app model and server.
ServerAdvancedSection {
    id: part

    property QtObject app
    property string serverID

    advanced: ServerAdvancedModel {
        app: part.app
        serverId: part.serverID
    }
}
