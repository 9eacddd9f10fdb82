import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window

// The recent chats' header: "Recent", the needs-you mark while folded, and a chevron shown while
// the pointer is over it. A click folds or unfolds the block.
Item {
    id: header

    required property RecentChatsModel model
    readonly property real rowScale: Env.sidebarScale

    implicitHeight: row.implicitHeight + 2
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Recent")
    Accessible.description: header.model.headerHint
    Accessible.onPressAction: header.model.toggleFolded()

    Row {
        id: row

        x: 12
        width: parent.width - 24
        spacing: 6

        Label {
            objectName: "recentTitle"
            text: qsTr("Recent")
            font.pixelSize: Look.sidebarScaled(11, header.rowScale)
            font.weight: Font.DemiBold
            color: Env.colors.secondaryText
        }

        Label {
            objectName: "recentMark"
            visible: text.length > 0
            text: header.model.mark
            font.pixelSize: Look.sidebarScaled(11, header.rowScale)
            font.bold: true
            color: "orange"
            Accessible.name: header.model.markLabel
        }
    }

    Symbol {
        objectName: "chevron"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: row.verticalCenter
        name: "chevron.right"
        size: Look.sidebarScaled(9, header.rowScale)
        color: Env.colors.secondaryText
        opacity: hover.hovered ? 1 : 0
        rotation: header.model.folded ? 0 : 90
        Accessible.ignored: true

        Behavior on rotation {
            NumberAnimation { duration: 350; easing.type: Easing.OutCubic }
        }
    }

    HoverHandler {
        id: hover
    }

    TapHandler {
        onTapped: header.model.toggleFolded()
    }
}
