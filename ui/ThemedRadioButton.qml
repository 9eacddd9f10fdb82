import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A radio button drawn in the window's look: a ring that reads on light and dark backgrounds
// alike, filled with the accent colour and a white dot while chosen, ringed while it has the keys. The base style draws its
// ring from the window colour, which all but disappears in the dark look.
RadioButton {
    id: control

    // The arrow keys step to the previous (-1) or next (+1) choice of the group; the group's
    // owner chooses it, as the radio buttons of a desktop do.
    signal step(int delta)

    Keys.onUpPressed: control.step(-1)
    Keys.onLeftPressed: control.step(-1)
    Keys.onDownPressed: control.step(1)
    Keys.onRightPressed: control.step(1)

    indicator: Rectangle {
        objectName: "ring"
        implicitWidth: 16
        implicitHeight: 16
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: width / 2
        color: control.checked ? Env.colors.accent : Env.colors.tertiaryFill
        border.width: control.checked ? 0 : 1
        border.color: Env.colors.secondaryText
        opacity: control.enabled ? 1 : 0.45

        // The keyboard's place, while it is here.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: Env.colors.accent
            visible: control.visualFocus
        }

        Rectangle {
            objectName: "dot"
            anchors.centerIn: parent
            width: 6
            height: 6
            radius: 3
            color: "white"
            visible: control.checked
        }
    }

    contentItem: Label {
        // The ring counts in the width even without a title, so nothing beside it runs under it.
        leftPadding: control.indicator.width + (control.text ? control.spacing : 0)
        verticalAlignment: Text.AlignVCenter
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.enabled ? Env.colors.text : Env.colors.tertiaryText
    }
}
