import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar

// A saved Files view's row: a folder, its title and, at the server's level, the chat it belongs
// to; the help names what its two panes show. `row` is the Files row's data of SidebarEntries.
Item {
    id: filesRow

    property var row: ({})
    property bool hovering: false
    property real rowScale: Env.sidebarScale
    property color primaryColor: Env.colors.text
    property color secondaryColor: Env.colors.secondaryText
    // The row sits on an accent fill: the folder takes the text's colour.
    property bool onAccent: false

    implicitHeight: line.implicitHeight
    implicitWidth: 200

    RowLayout {
        id: line
        width: parent.width
        spacing: 8

        Symbol {
            objectName: "folderSymbol"
            // As wide as the chat rows' marks, without stretching the symbol.
            Layout.leftMargin: 2 * filesRow.rowScale
            Layout.rightMargin: 2 * filesRow.rowScale
            name: "folder"
            size: 12 * filesRow.rowScale
            color: filesRow.onAccent ? filesRow.primaryColor : Env.colors.accent
        }

        SidebarTitle {
            objectName: "filesTitle"
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            Layout.minimumWidth: 0
            text: filesRow.row.title || ""
            hovering: filesRow.hovering
            color: filesRow.primaryColor
            font.pixelSize: Look.scaledFont("body", filesRow.rowScale).pixelSize
        }

        Label {
            objectName: "chatNote"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            visible: text.length > 0
            text: filesRow.row.chatNote || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: filesRow.secondaryColor
            font.pixelSize: Look.scaledFont("caption", filesRow.rowScale).pixelSize
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 4
        }
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered && (row.helpText || "").length > 0
    ToolTip.text: row.helpText || ""
    ToolTip.delay: 800
}
