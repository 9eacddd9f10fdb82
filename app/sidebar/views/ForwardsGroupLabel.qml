import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Sidebar

// The label of a server's port forwards: "Forwards (3)", with " · 1 on" and a green dot while any
// is on.
Row {
    id: label

    property string title
    property int on: 0
    property real rowScale: Env.sidebarScale
    property color color: Env.colors.secondaryText

    spacing: 6

    SymbolLabel {
        objectName: "forwardsTitle"
        anchors.verticalCenter: parent.verticalCenter
        title: label.title
        systemImage: "arrow.left.arrow.right.circle"
        symbolSize: 12 * label.rowScale
        color: label.color
        font.pixelSize: Look.scaledFont("body", label.rowScale).pixelSize
    }

    Rectangle {
        objectName: "forwardsOnDot"
        anchors.verticalCenter: parent.verticalCenter
        width: 6
        height: 6
        radius: 3
        visible: label.on >= 1
        color: SidebarLook.color("green", Env.dark, Env.colors.accent, Env.colors.secondaryText)
        Accessible.ignored: true
    }
}
