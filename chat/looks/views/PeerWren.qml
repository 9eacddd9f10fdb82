import QtQuick
import QtQuick.Window
import Vantle.Ui
import Vantle.Looks

// A connected chat's wren: still and idle, in its server's colours and the chat's look, its
// painted rows centred in its box. Without a side it has the size of the chat header's wren.
Item {
    id: peer

    property string serverID: ""
    property string sessionID: ""
    // The wanted side in points; 0 for the header's size.
    property real side: 0
    readonly property real displayScale: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    readonly property int devicePixels: WrenPlaces.peerDevicePixels(side, displayScale, wrenModel.spriteSize)

    implicitWidth: bird.side
    implicitHeight: bird.side
    Accessible.ignored: true

    ChatWrenModel {
        id: wrenModel

        serverID: peer.serverID
        sessionID: peer.sessionID
    }

    WrenView {
        id: bird

        objectName: "peerWren"
        width: side
        height: side
        y: wrenModel.centring(peer.devicePixels, peer.displayScale)
        mid: wrenModel.mid
        deep: wrenModel.deep
        look: wrenModel.look
        pose: "idle"
        devicePixels: peer.devicePixels
        offset: 0
        animated: false
        dark: Env.dark
        reduceMotion: true
        spriteVersion: wrenModel.spriteVersion
    }
}
