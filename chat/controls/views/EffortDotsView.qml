import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Controls

// The staircase of dots from "Faster" to "Smarter": click or drag along it, or use the arrow keys.
Column {
    id: view

    required property EffortControlModel effort
    property int dragged: -1
    readonly property int shown: dragged >= 0 ? dragged : effort.selectedDot

    spacing: 4
    focus: true
    Accessible.role: Accessible.Slider
    Accessible.name: qsTr("Effort")
    Accessible.description: effort.dotsValue
    Keys.onLeftPressed: event => { view.effort.chooseDot(view.effort.stepDown()); event.accepted = true }
    Keys.onRightPressed: event => { view.effort.chooseDot(view.effort.stepUp()); event.accepted = true }
    Component.onCompleted: forceActiveFocus()

    Item {
        width: view.width
        height: 32

        Canvas {
            id: canvas
            objectName: "effortTrack"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 28
            readonly property color secondary: Env.colors.secondaryText
            readonly property var dots: view.effort.dots(width, height, view.shown, Env.dark, secondary.r, secondary.g,
                                                         secondary.b)
            onDotsChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                for (const dot of dots) {
                    ctx.globalAlpha = dot.opacity
                    ctx.fillStyle = dot.color
                    ctx.beginPath()
                    ctx.arc(dot.x, dot.y, dot.d / 2, 0, 2 * Math.PI)
                    ctx.fill()
                }
            }
        }
        MouseArea {
            objectName: "effortTrackArea"
            anchors.fill: canvas
            onPressed: mouse => view.dragged = view.effort.indexAt(mouse.x, width)
            onPositionChanged: mouse => view.dragged = view.effort.indexAt(mouse.x, width)
            onReleased: mouse => {
                view.dragged = -1
                view.effort.chooseDot(view.effort.indexAt(mouse.x, width))
            }
            onCanceled: view.dragged = -1
        }
    }
    Item {
        width: view.width
        height: faster.implicitHeight

        Label {
            id: faster
            text: qsTr("Faster")
            font.pixelSize: 10
            color: Env.colors.secondaryText
        }
        Label {
            anchors.right: parent.right
            text: qsTr("Smarter")
            font.pixelSize: 10
            color: Env.colors.secondaryText
        }
    }
}
