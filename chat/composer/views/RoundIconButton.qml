import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A round button of the composer that shows only its symbol, on a filled circle. The title is
// what assistive technology reads.
AbstractButton {
    id: button

    property string title
    property string systemImage
    property color fill: Env.colors.accent
    property color symbolColor: "white"
    property real diameter: 26

    implicitWidth: diameter
    implicitHeight: diameter
    focusPolicy: Qt.NoFocus
    Accessible.name: title
    ToolTip.text: title
    ToolTip.visible: hovered
    ToolTip.delay: 800

    background: Rectangle {
        objectName: "circle"
        radius: width / 2
        color: button.down ? Qt.darker(button.fill, 1.15) : button.fill
        opacity: button.enabled ? 1 : 0.5
    }

    contentItem: Item {
        Symbol {
            objectName: "symbol"
            anchors.centerIn: parent
            name: button.systemImage
            size: Math.round(button.diameter * 0.5)
            color: button.symbolColor
        }
    }
}
