import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Files

// The badge of a pane with administrator rights, and the button that leaves the mode (and forgets
// the password).
Row {
    id: badge

    property FilePane pane
    property string placeName

    objectName: "adminBadge"
    spacing: 6

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: badgeLabel.implicitWidth + 16
        height: badgeLabel.implicitHeight + 2
        radius: height / 2
        color: Qt.rgba(Env.colors.orange.r, Env.colors.orange.g, Env.colors.orange.b, 0.14)

        SymbolLabel {
            id: badgeLabel

            anchors.centerIn: parent
            title: qsTr("Administrator")
            systemImage: "lock.open.fill"
            symbolSize: 10
            color: Env.colors.orange
            font.pixelSize: 11
            font.weight: Font.Medium
        }
        HoverHandler {
            id: badgeHover
        }
        ToolTip.visible: badgeHover.hovered
        ToolTip.text: qsTr("%1 is open as an administrator here: Vantle uses sudo for what this login can't read. Apart from owner and group, changes need a terminal for now.").arg(badge.placeName)
    }
    FilesButton {
        objectName: "leaveAdmin"
        anchors.verticalCenter: parent.verticalCenter
        iconOnly: true
        text: qsTr("Leave Administrator Mode")
        symbol: "lock.fill"
        help: qsTr("Leave administrator mode, and forget the password")
        onClicked: if (badge.pane) badge.pane.leaveAdminMode()
    }
}
