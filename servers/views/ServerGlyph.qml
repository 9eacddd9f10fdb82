import QtQuick
import Vantle.Ui
import Vantle.Servers

// A server's glyph alone, in the server's colour for the current appearance.
ServerGlyphImage {
    id: glyphView

    property string serverID

    glyph: record.glyph
    color: Env.dark ? record.darkGlyph : record.lightGlyph
    Accessible.ignored: true

    ServerRecord {
        id: record

        serverID: glyphView.serverID
    }
}
