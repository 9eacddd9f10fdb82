import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Sidebar

// A server's tags as small chips; no tags draw nothing.
Row {
    id: chips

    property var tags: []
    property real scale: 1

    spacing: 3
    visible: tags.length > 0

    Repeater {
        model: chips.tags

        Rectangle {
            required property string modelData
            implicitWidth: chipText.implicitWidth + 8
            implicitHeight: chipText.implicitHeight + 2
            radius: height / 2
            color: SidebarLook.faded(Env.colors.text, 0.08)

            Label {
                id: chipText
                anchors.centerIn: parent
                text: modelData
                textFormat: Text.PlainText
                font.pixelSize: Look.scaledFont("caption2", chips.scale).pixelSize
                color: Env.colors.secondaryText
            }
        }
    }
}
