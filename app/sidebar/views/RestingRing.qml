import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The mark of a server whose link was put to rest because it was idle: a thin ring, with when it
// was last checked in its help.
Item {
    id: ring

    property string help
    property string label

    implicitWidth: 7
    implicitHeight: 7

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1.5
        border.color: Env.colors.secondaryText
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered
    ToolTip.text: help
    ToolTip.delay: 600
    Accessible.name: label
}
