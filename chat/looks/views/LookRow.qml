import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Vantle.Ui
import Vantle.Looks

// One look group's row of tiles: "None" first, then the group's items, each a still picture of
// the chat's wren wearing that choice. The chosen tile is outlined in the server's glyph colour.
// When the row shows, the chosen tile is scrolled to the row's centre.
ListView {
    id: row

    required property var group
    property color mid
    property color deep
    property color accent
    property real spriteVersion: -1
    signal chosen(var look)

    orientation: ListView.Horizontal
    implicitHeight: 104
    spacing: WrenPlaces.tileSpacing(width)
    leftMargin: 20
    rightMargin: 20
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: group.tiles
    readonly property int tilePixels: WrenPlaces.tileDevicePixels(Screen.devicePixelRatio)

    delegate: AbstractButton {
        id: tile

        required property var modelData
        required property int index
        objectName: "lookTile"
        width: 80
        height: 104
        Accessible.name: modelData.label
        Accessible.selectable: true
        Accessible.selected: modelData.chosen
        onClicked: row.chosen(modelData.look)

        contentItem: Column {
            spacing: 4

            Rectangle {
                width: 80
                height: 80
                radius: 14
                color: tile.modelData.chosen ? Qt.rgba(row.accent.r, row.accent.g, row.accent.b, Env.dark ? 0.2 : 0.12)
                                             : Qt.rgba(Env.colors.secondaryText.r, Env.colors.secondaryText.g,
                                                       Env.colors.secondaryText.b, Env.dark ? 0.2 : 0.1)
                border.width: tile.modelData.chosen ? 2 : 0
                border.color: row.accent

                WrenView {
                    objectName: "tileWren"
                    anchors.centerIn: parent
                    width: 72
                    height: 72
                    mid: row.mid
                    deep: row.deep
                    look: tile.modelData.look
                    pose: "idle"
                    devicePixels: row.tilePixels
                    animated: false
                    dark: Env.dark
                    spriteVersion: row.spriteVersion
                }
            }

            Label {
                objectName: "tileName"
                width: 80
                horizontalAlignment: Text.AlignHCenter
                text: tile.modelData.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.round(font.pixelSize * 0.7)
                font.pixelSize: Look.scaledFont("caption", 1).pixelSize
                font.weight: Font.Medium
                color: Env.colors.text
            }
        }
    }

    // The list's own centring lets the first tiles slide under the leading margin. The row keeps
    // its chosen tile centred while its layout settles, until the person moves it.
    property bool movedByPerson: false
    onMovementStarted: movedByPerson = true
    onWidthChanged: centreChosen()
    onCountChanged: centreChosen()
    onSpacingChanged: centreChosen()
    function centreChosen() {
        if (movedByPerson)
            return
        if (group.selected < 0)
            return
        contentX = originX + WrenPlaces.centredTileOffset(group.selected, count, 80, spacing, width, leftMargin, rightMargin)
    }
    Timer {
        interval: 16
        running: true
        onTriggered: {
            row.centreChosen()
            again.start()
        }
    }
    Timer {
        id: again

        interval: 120
        onTriggered: row.centreChosen()
    }
}
