import QtQuick
import QtQuick.Controls
import Vantle.Ui

// An on/off switch as desktops draw one: a rounded track, in the accent colour while on, with a
// round knob that slides to the side that is on; its title beside it. Replaces the base style's
// square switch, which reads as a half-filled box.
Switch {
    id: control

    indicator: Rectangle {
        objectName: "track"
        implicitWidth: 32
        implicitHeight: 18
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Env.colors.accent : Env.colors.tertiaryFill
        border.width: control.checked ? 0 : 1
        border.color: Env.colors.separator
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
            objectName: "knob"
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "white"
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.2)

            Behavior on x {
                enabled: !Env.reduceMotion
                NumberAnimation {
                    duration: 120
                }
            }
        }
    }

    contentItem: Label {
        leftPadding: control.indicator.width + control.spacing
        verticalAlignment: Text.AlignVCenter
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.enabled ? Env.colors.text : Env.colors.tertiaryText
    }
}
