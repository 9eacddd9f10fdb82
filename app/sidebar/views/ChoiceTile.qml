import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers
import Vantle.Sidebar

// One choice of a server's colour or icon: a preview of the server's icon drawn with it, ringed
// in the accent colour when it is the server's current one, and an optional caption.
AbstractButton {
    id: tile

    // {id, title, selected, colors, glyph, symbolColor} from ServerLookChoices.
    property var choice: ({})
    property string caption
    readonly property bool selected: choice.selected || false

    objectName: "choice:" + (choice.id || "automatic")
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    hoverEnabled: true
    Accessible.name: choice.title || ""
    Accessible.checkable: true
    Accessible.checked: selected
    ToolTip.text: choice.title || ""
    ToolTip.visible: hovered && caption.length === 0
    ToolTip.delay: 600

    contentItem: Item {}

    Row {
        id: row

        spacing: 10

        Item {
            width: 40
            height: 40

            ServerTile {
                x: 3
                y: 3
                width: 34
                height: 34
                colors: tile.choice.colors || []
            }

            ServerGlyphImage {
                anchors.centerIn: parent
                glyph: tile.choice.glyph || ""
                size: 0.46 * 34
                color: tile.choice.symbolColor || "white"
            }

            Rectangle {
                objectName: "ring"
                anchors.fill: parent
                radius: 11
                color: "transparent"
                border.width: 2
                border.color: tile.selected ? Env.colors.accent : "transparent"
            }
        }

        Label {
            anchors.verticalCenter: parent.verticalCenter
            visible: tile.caption.length > 0
            text: tile.caption
            textFormat: Text.PlainText
            color: Env.colors.text
        }
    }
}
