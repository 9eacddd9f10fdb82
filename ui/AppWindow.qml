import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The window of a scene: the stored theme and appearance apply to everything inside it, the
// controls draw with the theme's colours, and the window background follows the theme.
ApplicationWindow {
    id: window

    Env.themeColor: Theme.themeColor
    Env.dark: Theme.dark

    color: Env.colors.windowBackground
    font.pixelSize: DisplaySizes.systemFontSize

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
    // The roles above set every state alike: a disabled control reads fainter, as it should.
    palette.disabled.windowText: Env.colors.tertiaryText
    palette.disabled.text: Env.colors.tertiaryText
    palette.disabled.buttonText: Env.colors.tertiaryText
    palette.disabled.placeholderText: Env.colors.quaternaryText
    palette.toolTipBase: Env.colors.card
    palette.toolTipText: Env.colors.text
}
