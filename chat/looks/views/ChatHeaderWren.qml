import QtQuick
import QtQuick.Window
import Vantle.Ui
import Vantle.Looks

// The chat's wren in its window's toolbar before the title, shown only while the wren at the
// transcript's foot is out of sight: it fades in from 6 points towards the leading side over
// 0.2 s (without the move when motion is reduced). Its mark never says unread.
Item {
    id: header

    property QtObject app: null
    property string serverID: ""
    property string sessionID: ""
    // The foot wren is out of sight (and the icon style shows wrens).
    property bool shown: false
    property bool badged: false
    readonly property alias model: wrenModel
    readonly property int devicePixels: WrenPlaces.headerDevicePixels(Screen.devicePixelRatio)
    readonly property real side: wren.side
    // The room the title leaves before itself while the wren shows.
    readonly property real fullSlot: WrenPlaces.headerSlot(side, badged)

    implicitWidth: wren.implicitWidth
    implicitHeight: wren.implicitHeight
    visible: wrenModel.valid && wrenModel.wrens

    ChatWrenModel {
        id: wrenModel

        app: header.app
        serverID: header.serverID
        sessionID: header.sessionID
    }

    ChatWren {
        id: wren

        objectName: "headerWren"
        model: wrenModel
        mark: wrenModel.headerMark
        devicePixels: header.devicePixels
        badged: header.badged
        opacity: header.shown ? 1 : 0
        x: header.shown || Env.reduceMotion ? 0 : -6
        Accessible.ignored: !header.shown || wrenModel.spokenText.length === 0

        Behavior on opacity {
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }
        Behavior on x {
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }
    }
}
