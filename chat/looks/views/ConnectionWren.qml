import QtQuick
import Vantle.Ui
import Vantle.Looks

// One end of a connection pictured in a square of `side` points: the chat's wren while chats
// wear wrens and its server is saved, else a speech bubble in its server's glyph colour (the
// secondary colour without a saved server). An empty server id is no end.
Item {
    id: end

    property string serverID: ""
    property string sessionID: ""
    property real side: 20
    readonly property bool showsWren: wrenModel.wrens && wrenModel.valid

    implicitWidth: side
    implicitHeight: side
    Accessible.ignored: true

    ChatWrenModel {
        id: wrenModel

        serverID: end.serverID
        sessionID: end.sessionID
    }

    PeerWren {
        objectName: "connectionWren"
        visible: end.showsWren
        anchors.centerIn: parent
        serverID: end.serverID
        sessionID: end.sessionID
        side: end.side
    }

    Symbol {
        objectName: "connectionSymbol"
        visible: !end.showsWren
        anchors.centerIn: parent
        name: "bubble.left"
        size: Math.round(0.62 * end.side)
        color: wrenModel.valid ? (Env.dark ? wrenModel.darkGlyph : wrenModel.lightGlyph) : Env.colors.secondaryText
    }
}
