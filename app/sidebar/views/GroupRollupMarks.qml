import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Sidebar

// What a folded group holds that wants attention: chats waiting for the user, unread chats (in
// the colour of the first server with one) and unreachable servers; a count shows from 2 on.
Row {
    id: marks

    // The marks of the group row's data: {kind, symbol, color, count, label, tintLight, tintDark}.
    property var marks: []
    property real rowScale: Env.sidebarScale

    spacing: 8

    Repeater {
        model: marks.marks

        Row {
            required property var modelData
            objectName: modelData.kind + "Mark"
            spacing: 2
            Accessible.name: modelData.label
            Accessible.role: Accessible.StaticText

            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: modelData.symbol
                size: 10 * marks.rowScale
                color: modelData.tintLight !== undefined ? (Env.dark ? modelData.tintDark : modelData.tintLight)
                                                         : SidebarLook.color(modelData.color, Env.dark, Env.colors.accent,
                                                                             Env.colors.secondaryText)
            }

            Label {
                objectName: modelData.kind + "Count"
                anchors.verticalCenter: parent.verticalCenter
                visible: text.length > 0
                text: modelData.count
                textFormat: Text.PlainText
                font.pixelSize: Look.scaledFont("caption", marks.rowScale).pixelSize
                color: Env.colors.secondaryText
            }
        }
    }
}
