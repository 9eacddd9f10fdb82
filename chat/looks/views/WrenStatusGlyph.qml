import QtQuick
import Vantle.Ui
import Vantle.Looks

// A status mark's glyph: the sprite's "needs_you" and "asleep" pictures, a red dot for a failed
// chat and a dot in the server's glyph colour for an unread one; nothing without a mark.
Item {
    id: glyph

    property string mark: ""
    property int devicePixels: 1
    // The dots' diameter: 6 points on a badge, 7 in a slot.
    property real dot: 6
    property color glyphColor: "black"
    readonly property bool isDot: mark === "failed" || mark === "unread"
    readonly property bool isPicture: mark === "needs_you" || mark === "asleep"

    implicitWidth: isDot ? dot : (isPicture ? picture.implicitWidth : 0)
    implicitHeight: isDot ? dot : (isPicture ? picture.implicitHeight : 0)
    // Whether there is a glyph to show (the mark's picture may be missing from the sprite).
    readonly property bool shows: isDot || (isPicture && picture.hasPicture)
    visible: shows

    Rectangle {
        objectName: "markDot"
        visible: glyph.isDot
        width: glyph.dot
        height: glyph.dot
        radius: glyph.dot / 2
        color: glyph.mark === "failed" ? Env.colors.red : glyph.glyphColor
    }

    WrenMarkView {
        id: picture

        objectName: "markPicture"
        visible: glyph.isPicture
        width: implicitWidth
        height: implicitHeight
        name: glyph.isPicture ? glyph.mark : ""
        devicePixels: glyph.devicePixels
    }
}
