import QtQuick
import QtQuick.Window
import Vantle.Ui
import Vantle.Looks

// A chat's wren with its status mark: as a badge over the bird's top-left corner (moved a point
// out), or in a 12-point slot before it. The painted bird is centred in its box in whole device
// pixels. One accessibility element labelled with the status, hidden when there is nothing to say.
Item {
    id: chatWren

    required property ChatWrenModel model
    property string mark: model.mark
    property int devicePixels: 1
    property bool badged: true
    property bool animated: true
    // On a selected, accent-filled row: the dark colours, the accent behind the badge.
    property bool selected: false
    readonly property real displayScale: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    readonly property real side: bird.side
    readonly property bool darkColours: Env.dark || selected
    readonly property color glyphColor: darkColours ? model.darkGlyph : model.lightGlyph

    implicitWidth: (badged ? 0 : 12) + side
    implicitHeight: side

    Accessible.role: Accessible.Graphic
    Accessible.name: model.spokenText
    Accessible.ignored: model.spokenText.length === 0

    Item {
        objectName: "wrenContent"
        width: parent.width
        height: chatWren.side
        y: chatWren.model.centring(chatWren.devicePixels, chatWren.displayScale)

        // The slot: the mark in a column before the bird, centred on its sixteenth row.
        Item {
            objectName: "wrenSlot"
            visible: !chatWren.badged
            width: 12
            height: chatWren.side

            WrenStatusGlyph {
                id: slotGlyph

                mark: chatWren.badged ? "" : chatWren.mark
                devicePixels: chatWren.devicePixels
                dot: 7
                glyphColor: chatWren.glyphColor
                readonly property var spot: isDot ? WrenPlaces.slotCircle(chatWren.devicePixels, chatWren.displayScale)
                                                  : WrenPlaces.slotPicture(implicitWidth, implicitHeight,
                                                                               chatWren.devicePixels, chatWren.displayScale)
                x: spot.x
                y: spot.y
            }
        }

        WrenView {
            id: bird

            objectName: "wrenBird"
            x: chatWren.badged ? 0 : 12
            width: side
            height: side
            mid: chatWren.model.mid
            deep: chatWren.model.deep
            look: chatWren.model.look
            pose: chatWren.model.state
            devicePixels: chatWren.devicePixels
            offset: chatWren.model.offset
            animated: chatWren.animated
            dark: chatWren.darkColours
            reduceMotion: Env.reduceMotion
            spriteVersion: chatWren.model.spriteVersion
        }

        Rectangle {
            objectName: "wrenBadge"
            visible: chatWren.badged && badgeGlyph.shows
            x: -1
            y: -1
            width: badgeGlyph.implicitWidth + 3
            height: badgeGlyph.implicitHeight + 3
            radius: Math.min(width, height) / 2
            color: chatWren.selected ? Env.colors.accentFill : Env.colors.sidebar

            WrenStatusGlyph {
                id: badgeGlyph

                x: 1.5
                y: 1.5
                mark: chatWren.badged ? chatWren.mark : ""
                devicePixels: chatWren.devicePixels
                dot: 6
                glyphColor: chatWren.glyphColor
            }
        }
    }
}
