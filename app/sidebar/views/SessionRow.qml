import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Vantle.Ui
import Vantle.Sidebar
import Vantle.Looks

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
    // The app model, for the chat's wren.
    property QtObject app: null
    // The wren stands in place of the status mark: its centre 8 × scale points from the leading
    // edge, the title at 24 × scale, the row at least the wren's side + 8 × scale high.
    readonly property bool showsWren: (row.showsWren || false) && app !== null
    readonly property int wrenPixels: WrenPlaces.rowDevicePixels(rowScale, Screen.devicePixelRatio)

    implicitHeight: showsWren ? Math.max(line.implicitHeight, rowWren.side + 8 * rowScale) : line.implicitHeight
    implicitWidth: 200
    opacity: row.archived ? 0.6 : 1

    RowLayout {
        id: line
        width: parent.width
        spacing: 8

        Item {
            objectName: "rowWrenSlot"
            visible: sessionRow.showsWren
            Layout.preferredWidth: 16 * sessionRow.rowScale
            Layout.preferredHeight: rowWren.side

            ChatWren {
                id: rowWren

                objectName: "rowWren"
                x: 8 * sessionRow.rowScale - side / 2
                anchors.verticalCenter: parent.verticalCenter
                model: ChatWrenModel {
                    app: sessionRow.showsWren ? sessionRow.app : null
                    serverID: sessionRow.row.serverID || ""
                    sessionID: sessionRow.row.sessionID || ""
                }
                devicePixels: sessionRow.wrenPixels
                badged: true
                selected: sessionRow.onAccent
            }
        }

        SessionStatusIcon {
            objectName: "statusIcon"
            visible: !sessionRow.showsWren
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
