import QtQuick
import Vantle.Ui

// A symbol that breathes in opacity and size while something is in progress; with reduced
// motion only its opacity changes, and in screenshot mode it stands still at full strength.
// Read as "Working".
Item {
    id: icon

    property string systemName
    property real size: 14
    // The tint the symbol is drawn in.
    property color color: Env.colors.accent
    property bool screenshotMode: false
    property real now: Date.now() / 1000
    readonly property var look: Look.pulse(now, Env.reduceMotion, screenshotMode)

    implicitWidth: symbol.implicitWidth
    implicitHeight: symbol.implicitHeight

    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Working")

    Symbol {
        id: symbol

        objectName: "pulsingSymbol"
        anchors.centerIn: parent
        name: icon.systemName
        size: icon.size
        color: icon.color
        opacity: icon.look.opacity
        scale: icon.look.scale
        Accessible.ignored: true
    }

    Timer {
        interval: Look.pulseFrameMilliseconds
        repeat: true
        running: icon.visible && !icon.screenshotMode
        onTriggered: icon.now = Date.now() / 1000
    }
}
