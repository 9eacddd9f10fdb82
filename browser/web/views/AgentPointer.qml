import QtQuick
import QtQuick.Shapes
import QtQuick.Window
import Vantle.Ui
import Vantle.Looks
import Vantle.Web

// Where the chat's agent acts on the page: a green arrow whose tip stands on the point, with the
// chat's wren beside it; it glides to each new point (jumps with reduced motion), fades in and
// out, and never takes the page's clicks or keys.
Item {
    id: pointer

    property string itemID
    property color green

    readonly property alias model: agentPointer

    objectName: "agentPointer"
    enabled: false
    opacity: agentPointer.shown ? 1 : 0
    visible: opacity > 0
    Accessible.ignored: true

    Behavior on opacity { NumberAnimation { duration: Env.reduceMotion ? 0 : 200 } }

    AgentPointerModel {
        id: agentPointer

        itemID: pointer.itemID
    }

    ChatWrenModel {
        id: wren

        serverID: agentPointer.serverID
        sessionID: agentPointer.chatID
    }

    Row {
        id: mark

        objectName: "agentPointerMark"
        x: pointer.width * agentPointer.x
        y: pointer.height * agentPointer.y
        spacing: 0

        // Glides without overshooting, in about 0.45 seconds.
        Behavior on x { enabled: !Env.reduceMotion; NumberAnimation { duration: 450; easing.type: Easing.OutCubic } }
        Behavior on y { enabled: !Env.reduceMotion; NumberAnimation { duration: 450; easing.type: Easing.OutCubic } }

        Item {
            width: 14
            height: 21

            // The shadow under the arrow.
            Shape {
                x: 0
                y: 1
                opacity: 0.3
                ShapePath {
                    fillColor: "black"
                    strokeWidth: -1
                    PathPolyline { path: agentPointer.arrow.map(p => Qt.point(p.x, p.y)) }
                }
            }
            Shape {
                objectName: "agentPointerArrow"
                antialiasing: true
                ShapePath {
                    fillColor: pointer.green
                    strokeColor: "white"
                    strokeWidth: 1.5
                    capStyle: ShapePath.FlatCap
                    joinStyle: ShapePath.RoundJoin
                    miterLimit: 10
                    PathPolyline { path: agentPointer.arrow.concat([agentPointer.arrow[0]]).map(p => Qt.point(p.x, p.y)) }
                }
            }
        }

        // The chat's wren, a little below the tip, while its server is saved.
        Item {
            visible: wren.valid
            width: bird.width
            height: bird.height + 15

            WrenView {
                id: bird

                objectName: "agentPointerWren"
                y: 15
                width: side
                height: side
                mid: wren.mid
                deep: wren.deep
                look: wren.look
                pose: "working"
                devicePixels: agentPointer.devicePixels(Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1,
                                                        wren.spriteSize)
                offset: wren.offset
                animated: true
                dark: Env.dark
                reduceMotion: Env.reduceMotion
                spriteVersion: wren.spriteVersion
            }
        }
    }
}
