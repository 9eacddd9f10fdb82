import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The app's primary button: in the theme's accent fill with its label on the accent; the
// system's prominent button under the neutral theme or when destructive. A default button answers
// Return whatever the theme, unless it destroys something (that takes a click).
Button {
    id: button

    property bool isDefault: false
    property bool destructive: false
    readonly property var look: Look.primaryButton(Env.themeColor, Env.dark, destructive, Window.active, isDefault)
    readonly property bool themed: look.themed

    readonly property color fill: look.themed ? look.tint : destructive ? Look.destructiveColor : Env.colors.highlight
    readonly property color labelColor: !look.themed ? "white" : look.labelOnAccent ? Env.colors.onAccent : Env.colors.text

    background: Rectangle {
        objectName: "fill"
        implicitWidth: 80
        implicitHeight: 26
        radius: 5
        color: button.down ? Qt.darker(button.fill, 1.15) : button.fill
        // Disabled, fill and label both fade: a faded fill under a bright label still reads as
        // a button to press, in the dark look above all.
        opacity: button.enabled ? 1 : 0.35
    }

    contentItem: Label {
        objectName: "label"
        text: button.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.labelColor
        opacity: button.enabled ? 1 : 0.55
        font: button.font
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: (button.look.returnShortcut || (button.isDefault && !button.destructive)) && button.enabled && button.visible
        onActivated: button.clicked()
    }
}
