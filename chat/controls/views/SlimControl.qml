import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Controls

// A control of the composer's row: a small borderless button with an icon and a short title, lit
// in its tint while its setting is active. `icon` replaces the symbol with an item of its own.
AbstractButton {
    id: control

    property bool lit: false
    property color tint: Env.colors.accent
    property string title
    property string systemImage
    property Component iconItem
    property color titleColor: lit ? tint : Env.colors.secondaryText
    property string tooltip
    // The control's popover is open: its tooltip would lie over it.
    property bool popoverShown: false

    readonly property color primary: Env.colors.text

    implicitWidth: Math.max(26, contentItem.implicitWidth + 14)
    implicitHeight: Math.max(26, contentItem.implicitHeight)
    hoverEnabled: true
    opacity: ControlStyle.slimOpacity(enabled)
    font.pixelSize: 13
    Accessible.name: title
    ToolTip.visible: hovered && tooltip.length > 0 && !popoverShown
    ToolTip.text: tooltip
    ToolTip.delay: 600

    background: Rectangle {
        radius: 7
        readonly property real fill: ControlStyle.slimFill(control.lit, control.pressed, control.hovered)
        color: control.lit ? Qt.rgba(control.tint.r, control.tint.g, control.tint.b, fill)
                           : Qt.rgba(control.primary.r, control.primary.g, control.primary.b, fill)
    }

    contentItem: Row {
        spacing: 4
        leftPadding: 7
        rightPadding: 7

        Loader {
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: control.iconItem
            active: control.iconItem !== null
            visible: active
        }
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: control.systemImage
            size: 12
            color: control.titleColor
            visible: control.iconItem === null && control.systemImage.length > 0
        }
        Label {
            objectName: "title"
            anchors.verticalCenter: parent.verticalCenter
            text: control.title
            textFormat: Text.PlainText
            color: control.titleColor
            font: control.font
            maximumLineCount: 1
            visible: text.length > 0
        }
    }
}
