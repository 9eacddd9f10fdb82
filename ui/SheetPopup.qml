import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The popup a window-level sheet is shown in: modal over the window dimmed, in the window's look
// (and again when the look changes while it is open), taking the keyboard so that Escape closes
// it and its first field can have the focus.
Popup {
    id: popup

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    // The sheet inside (itself, or a Loader's item) hands the keyboard to its first field.
    onOpened: {
        const sheet = contentItem && contentItem.item !== undefined ? contentItem.item : contentItem
        if (sheet && typeof sheet.takeFocus === "function")
            sheet.takeFocus()
    }

    palette.window: Env.colors.window
    palette.windowText: Env.colors.windowText
    palette.base: Env.colors.base
    palette.alternateBase: Env.colors.alternateBase
    palette.text: Env.colors.windowText
    palette.button: Env.colors.button
    palette.buttonText: Env.colors.buttonText
    palette.highlight: Env.colors.highlight
    palette.highlightedText: Env.colors.highlightedText
    palette.placeholderText: Env.colors.placeholderText
    palette.light: Env.colors.light
    palette.midlight: Env.colors.midlight
    palette.mid: Env.colors.mid
    palette.dark: Env.colors.darkShade
    palette.shadow: Env.colors.shadow
    palette.disabled.windowText: Env.colors.tertiaryText
    palette.disabled.text: Env.colors.tertiaryText
    palette.disabled.buttonText: Env.colors.tertiaryText
    palette.disabled.placeholderText: Env.colors.quaternaryText

    // The controls already inside take a look that changes while the sheet is open.
    property LookPalette contentLook: LookPalette {
        target: popup.contentItem
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Env.dark ? 0.5 : 0.3)
    }

    background: Rectangle {
        radius: 10
        color: Env.colors.windowBackground
        border.width: 0.5
        border.color: Env.colors.separator
    }
}
