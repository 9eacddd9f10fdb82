import QtQuick
import QtQuick.Controls
import Vantle.Ui

// One round button per colour theme, in the picker's order; the chosen one wears a white dot.
// Pressing one chooses its theme (written at once).
Row {
    id: swatches

    property string selection
    signal chosen(string theme)

    spacing: 8

    Repeater {
        model: Theme.themeColors

        delegate: AbstractButton {
            id: swatch

            required property string modelData
            readonly property var colors: Theme.swatchColors(modelData)
            readonly property bool selected: modelData === swatches.selection

            objectName: "swatch." + modelData
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
            checkable: false
            checked: selected
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.RadioButton
            Accessible.name: Theme.title(modelData)
            Accessible.checkable: true
            Accessible.checked: selected
            ToolTip.visible: hovered
            ToolTip.delay: 800
            ToolTip.text: Theme.title(modelData)
            onClicked: swatches.chosen(modelData)

            background: Rectangle {
                radius: width / 2
                color: swatch.colors.length > 0 ? swatch.colors[0] : "transparent"
                gradient: swatch.colors.length > 1 ? fill : undefined
                border.width: 0.5
                border.color: Qt.rgba(Env.colors.text.r, Env.colors.text.g, Env.colors.text.b, 0.15)

                Gradient {
                    id: fill

                    orientation: Gradient.Vertical
                    GradientStop { position: 0; color: swatch.colors[0] }
                    GradientStop { position: 1; color: swatch.colors[swatch.colors.length - 1] }
                }

                Rectangle {
                    objectName: "dot"
                    anchors.centerIn: parent
                    visible: swatch.selected
                    width: 6
                    height: 6
                    radius: 3
                    color: "white"
                }

                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -3
                    radius: width / 2
                    visible: swatch.activeFocus
                    color: "transparent"
                    border.width: 2
                    border.color: Env.colors.highlight
                }
            }
        }
    }
}
