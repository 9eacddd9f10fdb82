import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The app's primary button: in the theme's accent fill with its label on the accent; the
// system's prominent button under the neutral theme or when destructive. A themed default button
// also answers Return.
Button {
    id: button

    property bool isDefault: false
    property bool destructive: false
    readonly property var look: Look.primaryButton(Env.themeColor, Env.dark, destructive, Window.active, isDefault)
    readonly property bool themed: look.themed

    highlighted: true
    palette.highlight: look.themed ? look.tint : Env.colors.highlight
    palette.highlightedText: !look.themed || look.labelOnAccent ? Env.colors.onAccent : Env.colors.text

    contentItem: Label {
        objectName: "label"
        text: button.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.palette.highlightedText
        font: button.font
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: button.look.returnShortcut && button.enabled && button.visible
        onActivated: button.clicked()
    }
}
