import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Composer

// The composer bar's filled round button (send, stop): a bold glyph on a circle.
AbstractButton {
    id: button

    property string systemImage
    property color fill: colors.accent
    property var colors: Env.colors

    readonly property bool themed: fill === colors.accent && Env.themeColor !== "neutral" && Env.themeColor !== ""

    implicitWidth: 30
    implicitHeight: 30
    hoverEnabled: true
    Accessible.name: button.text
    ToolTip.visible: hovered && button.text.length > 0
    ToolTip.text: button.text
    ToolTip.delay: 600

    background: Rectangle {
        radius: width / 2
        color: !button.enabled ? Qt.rgba(button.colors.secondaryText.r, button.colors.secondaryText.g,
                                         button.colors.secondaryText.b, 0.35)
             : button.themed ? button.colors.accentFill : button.fill
    }
    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: button.systemImage
            size: 13
            color: button.themed && button.enabled ? button.colors.onAccent : button.colors.windowBackground
        }
    }
}
