import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A small spinning mark the size of one character of the text beside it (an em space of `font`),
// for the lines that say an agent is at work. Read as "Working".
Item {
    id: spinner

    property font font

    implicitWidth: metrics.advanceWidth
    implicitHeight: metrics.height

    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Working")

    TextMetrics {
        id: metrics

        font: spinner.font
        text: "\u2003"
    }

    Symbol {
        objectName: "spinnerSymbol"
        anchors.centerIn: parent
        name: "progress.indicator"
        size: Math.max(8, Math.min(spinner.width, spinner.height) * 0.85)
        color: Env.colors.accent
        Accessible.ignored: true

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.visible && !Env.reduceMotion
        }
    }
}
