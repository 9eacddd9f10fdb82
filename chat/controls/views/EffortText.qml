import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Controls

// The effort's name in the colour of its tone; the highest level filled with a gradient through
// the palette that slides slowly (still under reduce motion).
Item {
    id: label

    property string name
    property string tone: "neutral"
    property var toneColor: ({})
    property var paletteColors: []
    property real time: 0

    readonly property bool isTop: tone === "top"

    implicitWidth: isTop ? gradient.implicitWidth : plain.implicitWidth
    implicitHeight: plain.implicitHeight

    Label {
        id: plain
        objectName: "effortName"
        text: label.name
        textFormat: Text.PlainText
        color: label.tone === "level" && label.toneColor.light !== undefined
               ? (Env.dark ? label.toneColor.dark : label.toneColor.light) : Env.colors.secondaryText
        font.pixelSize: 13
        visible: !label.isTop
    }

    GradientText {
        id: gradient
        objectName: "effortGradient"
        anchors.verticalCenter: plain.verticalCenter
        width: implicitWidth
        height: implicitHeight
        visible: label.isTop
        text: label.name
        font.pixelSize: 13
        font.weight: Font.DemiBold
        colors: label.paletteColors.map(entry => Env.dark ? entry.dark : entry.light)
        still: Env.reduceMotion
        time: label.time
    }

    Timer {
        interval: 50
        repeat: true
        running: label.isTop && !Env.reduceMotion && label.visible
        onTriggered: label.time = Date.now() / 1000
    }
}
