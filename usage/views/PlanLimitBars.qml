import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// One limit's windows, each a caption ("5-hour · 43% used · resets 14:00") over its bar. `lines`
// is a list of {label, share, fill}.
ColumnLayout {
    id: root

    property var lines: []

    spacing: 6

    Repeater {
        model: root.lines

        delegate: ColumnLayout {
            required property var modelData

            Layout.fillWidth: true
            spacing: 3
            Accessible.role: Accessible.StaticText
            Accessible.name: modelData.label

            Label {
                Layout.fillWidth: true
                text: modelData.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 10
                color: Env.colors.secondaryText
            }

            PlanLimitBar {
                Layout.fillWidth: true
                bar: modelData
            }
        }
    }
}
