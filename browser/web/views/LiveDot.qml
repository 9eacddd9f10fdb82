import QtQuick
import Vantle.Ui

// The mark that an agent is acting now: a dot whose ring keeps growing out of it and fading,
// still while reduced motion is asked for.
Item {
    id: dot

    property color color: "white"

    objectName: "liveDot"
    implicitWidth: 9
    implicitHeight: 9
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: dot.color
    }
    Rectangle {
        id: ring

        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(dot.color.r, dot.color.g, dot.color.b, 0.5)

        ParallelAnimation {
            running: !Env.reduceMotion && dot.visible
            loops: Animation.Infinite
            onStopped: { ring.scale = 1; ring.opacity = 1 }

            NumberAnimation { target: ring; property: "scale"; from: 1; to: 2.1; duration: 1400; easing.type: Easing.OutQuad }
            NumberAnimation { target: ring; property: "opacity"; from: 1; to: 0; duration: 1400; easing.type: Easing.OutQuad }
        }
    }
}
