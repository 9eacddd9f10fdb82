import QtQuick
import Vantle.Ui

// A limit's bar, 4 points high: a pale track and, from the leading edge, the used share (at least
// 3 points) in red from 90 %, orange from 70 %, else the theme's accent. `bar` is {share, fill}.
Item {
    id: root

    property var bar: ({share: 0, fill: "accent"})

    implicitHeight: 4
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: 2
        color: Env.colors.tertiaryFill
    }

    Rectangle {
        objectName: "fill"
        height: parent.height
        width: Math.max(root.bar.share * root.width, 3)
        radius: 2
        color: root.bar.fill === "red" ? Env.colors.red
             : root.bar.fill === "orange" ? Env.colors.orange : Env.colors.accentFill
    }
}
