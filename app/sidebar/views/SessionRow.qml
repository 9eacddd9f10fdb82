import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar

// A chat's row: its status mark, its title (bold while unread) and how long ago it changed; the
// help names the agent, the model and what the chat waits for. `row` is the chat row's data of
// SidebarEntries.
Item {
    id: sessionRow

    property var row: ({})
    property bool hovering: false
    property real rowScale: Env.sidebarScale
    property color primaryColor: Env.colors.text
    property color tertiaryColor: Env.colors.secondaryText
    // The row sits on an accent fill: marks in the accent colour take the text's colour instead.
    property bool onAccent: false

    implicitHeight: line.implicitHeight
    implicitWidth: 200
    opacity: row.archived ? 0.6 : 1

    RowLayout {
        id: line
        width: parent.width
        spacing: 8

        SessionStatusIcon {
            objectName: "statusIcon"
            Layout.preferredWidth: 16 * sessionRow.rowScale
            name: sessionRow.row.symbol || "bubble.left"
            tint: sessionRow.row.color || "tint"
            pulsing: sessionRow.row.pulsing || false
            label: sessionRow.row.markLabel || ""
            accentColor: sessionRow.onAccent ? sessionRow.primaryColor : Env.colors.accent
            size: 12 * sessionRow.rowScale
        }

        SidebarTitle {
            objectName: "chatTitle"
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            Layout.minimumWidth: 0
            text: sessionRow.row.title || ""
            bold: sessionRow.row.bold || false
            hovering: sessionRow.hovering
            color: sessionRow.primaryColor
            font.pixelSize: Look.scaledFont("body", sessionRow.rowScale).pixelSize
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 4
        }

        Label {
            objectName: "chatTime"
            text: time.text
            textFormat: Text.PlainText
            color: sessionRow.tertiaryColor
            font.pixelSize: Look.scaledFont("caption2", sessionRow.rowScale).pixelSize
        }
    }

    RowTime {
        id: time
        date: sessionRow.row.updatedAt || new Date(NaN)
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered && (row.helpText || "").length > 0
    ToolTip.text: row.helpText || ""
    ToolTip.delay: 800
}
