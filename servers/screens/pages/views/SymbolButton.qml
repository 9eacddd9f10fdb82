import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A borderless button of a page's section: its title beside a symbol.
Button {
    id: button

    property string systemImage
    property color tint: Env.colors.accent

    flat: true
    Accessible.name: text
    contentItem: SymbolLabel {
        title: button.text
        systemImage: button.systemImage
        color: button.enabled ? button.tint : Env.colors.tertiaryText
    }
}
