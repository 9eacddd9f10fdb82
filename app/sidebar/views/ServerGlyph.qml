import QtQuick
import Vantle.Ui

// A server's glyph (a symbol or a logo) in the server's colour for the current scheme.
Item {
    id: glyph

    // A symbol name, or "logo:" and a logo name.
    property string name
    property string tintLight
    property string tintDark
    property real size: 13

    implicitWidth: symbol.implicitWidth
    implicitHeight: symbol.implicitHeight

    Symbol {
        id: symbol
        anchors.centerIn: parent
        name: glyph.name
        size: glyph.size
        color: Env.dark ? (glyph.tintDark || Env.colors.accent) : (glyph.tintLight || Env.colors.accent)
    }
}
