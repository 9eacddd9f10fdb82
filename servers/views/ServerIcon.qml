import QtQuick
import Vantle.Ui
import Vantle.Servers

// A server's icon: its glyph on a tile of its gradient. Hidden from accessibility.
Item {
    id: icon

    property string serverID
    property real size: 36

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    ServerRecord {
        id: record

        serverID: icon.serverID
    }

    ServerTile {
        objectName: "tile"
        anchors.fill: parent
        colors: record.colors
    }

    ServerGlyphImage {
        objectName: "glyph"
        anchors.centerIn: parent
        glyph: record.glyph
        size: 0.46 * icon.size
        color: record.symbolColor
    }
}
