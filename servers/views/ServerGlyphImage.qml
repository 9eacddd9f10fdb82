import QtQuick
import Vantle.Ui
import Vantle.Servers

// One glyph of a server: a symbol at `size` points, or a logo framed a tenth larger, in `color`.
Symbol {
    property string glyph

    name: glyph
}
