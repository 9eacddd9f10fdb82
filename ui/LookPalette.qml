import QtQuick
import Vantle.Ui

// Gives an item inside a popup the window's look, and again each time the look changes. A palette
// set on a popup itself reaches the controls in it only when they are made, so an open sheet or
// dialog would keep the old look (light fields and buttons in a dark window) after the desktop's
// preference changes; a palette set on an item reaches its children at once.
QtObject {
    id: look

    property Item target: null

    function apply() {
        if (!look.target)
            return
        const c = Env.colors
        const p = look.target.palette
        p.window = c.window
        p.windowText = c.windowText
        p.base = c.base
        p.alternateBase = c.alternateBase
        p.text = c.windowText
        p.button = c.button
        p.buttonText = c.buttonText
        p.highlight = c.highlight
        p.highlightedText = c.highlightedText
        p.placeholderText = c.placeholderText
        p.light = c.light
        p.midlight = c.midlight
        p.mid = c.mid
        p.dark = c.darkShade
        p.shadow = c.shadow
        p.toolTipBase = c.card
        p.toolTipText = c.text
        // The roles above set every state alike: a disabled control reads fainter, as it should.
        p.disabled.windowText = c.tertiaryText
        p.disabled.text = c.tertiaryText
        p.disabled.buttonText = c.tertiaryText
        p.disabled.placeholderText = c.quaternaryText
    }

    onTargetChanged: apply()

    property Connections colorsFollower: Connections {
        target: Env.colors
        function onChanged() { look.apply() }
    }
    property Connections environmentFollower: Connections {
        target: Env
        function onColorsChanged() { look.apply() }
    }
}
