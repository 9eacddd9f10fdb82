import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window

// The recent chats at the top of the sidebar: every chat that needs the user, then the chats
// looked at lately, under a header that folds them. Shows nothing without rows.
Column {
    id: block

    readonly property alias model: recent

    spacing: 1
    visible: recent.shows
    Accessible.role: Accessible.List
    Accessible.name: qsTr("Recent chats")

    RecentChatsModel {
        id: recent
    }

    RecentHeader {
        objectName: "recentHeader"
        width: block.width
        model: recent
    }

    Repeater {
        model: recent.folded ? [] : recent.rows

        delegate: RecentChatRow {
            required property var modelData

            width: block.width
            row: modelData
            onOpen: recent.open(modelData.serverID, modelData.sessionID)
        }
    }
}
