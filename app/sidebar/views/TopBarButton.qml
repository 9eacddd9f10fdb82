import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Sidebar

// A button of the sidebar's top bar: a symbol on a 28-point round face that shows a faint
// capsule while hovered and a stronger one while pressed; dimmed while disabled.
AbstractButton {
    id: button

    property string symbol
    property real symbolSize: 16
    property string help
    // True while a menu this button opened shows: its tooltip would lie over the menu's first item.
    property bool menuShown: false

    implicitWidth: 28
    implicitHeight: 28
    hoverEnabled: true
    opacity: enabled ? 1 : 0.4
    Accessible.name: text
    ToolTip.text: help
    ToolTip.visible: hovered && help.length > 0 && !menuShown
    ToolTip.delay: 600

    background: Rectangle {
        objectName: "capsule"
        radius: height / 2
        color: Env.colors.text
        opacity: button.pressed ? 0.16 : button.hovered ? 0.08 : 0
    }

    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: button.symbol
            size: button.symbolSize
            color: Env.colors.text
        }
    }
}
