import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A button of the web bar: its symbol only, in the tint colour (faint while disabled), dimmed
// while pressed; its title names it for accessibility and its tooltip.
AbstractButton {
    id: button

    property string symbol
    property string help: text

    implicitWidth: 28
    implicitHeight: 32
    focusPolicy: Qt.NoFocus
    Accessible.name: text
    ToolTip.text: help
    ToolTip.visible: hovered && help.length > 0
    ToolTip.delay: 800
    opacity: pressed ? 0.5 : 1

    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: button.symbol
            size: 16
            color: button.enabled ? Env.colors.accent : Env.colors.tertiaryText
        }
    }
}
