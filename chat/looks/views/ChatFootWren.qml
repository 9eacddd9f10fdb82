import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Vantle.Ui
import Vantle.Looks

// The wren at the foot of a chat's transcript, under the last turn, and beside it what the chat
// waits for or "Working…". It carries no mark: its pose tells the chat's state, its label says it.
Item {
    id: foot

    property QtObject app: null
    property string serverID: ""
    property string sessionID: ""
    property string text: ""
    readonly property alias model: wrenModel
    readonly property int devicePixels: WrenPlaces.headerDevicePixels(Screen.devicePixelRatio)

    implicitWidth: row.implicitWidth
    implicitHeight: wrenModel.valid ? row.implicitHeight : 0
    visible: wrenModel.valid

    ChatWrenModel {
        id: wrenModel

        app: foot.app
        serverID: foot.serverID
        sessionID: foot.sessionID
    }

    Row {
        id: row

        spacing: 8

        WrenView {
            id: bird

            objectName: "footWren"
            anchors.verticalCenter: parent.verticalCenter
            width: side
            height: side
            mid: wrenModel.mid
            deep: wrenModel.deep
            look: wrenModel.look
            pose: wrenModel.state
            devicePixels: foot.devicePixels
            offset: wrenModel.offset
            animated: true
            dark: Env.dark
            reduceMotion: Env.reduceMotion
            spriteVersion: wrenModel.spriteVersion

            Accessible.role: Accessible.Graphic
            Accessible.name: wrenModel.spokenText
            Accessible.ignored: wrenModel.spokenText.length === 0
        }

        Label {
            objectName: "footWrenText"
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            text: foot.text
            textFormat: Text.PlainText
            color: Env.colors.secondaryText
            font.pixelSize: Look.scaledFont("callout", 1).pixelSize
        }
    }
}
