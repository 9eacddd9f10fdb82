import QtQuick
import Vantle.Ui

// How full the agent's context is: a faint track and an arc from the top, clockwise.
Canvas {
    id: ring

    property real arc: 0.03
    property string tone: "secondary"

    readonly property color track: Env.colors.secondaryText
    readonly property color toneColor: tone === "red" ? Env.colors.red : tone === "orange" ? Env.colors.orange
                                                                                             : Env.colors.secondaryText

    implicitWidth: 13
    implicitHeight: 13
    onArcChanged: requestPaint()
    onToneColorChanged: requestPaint()
    onTrackChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const c = width / 2
        const r = c - 1
        ctx.lineWidth = 2
        ctx.strokeStyle = Qt.rgba(track.r, track.g, track.b, 0.3)
        ctx.beginPath()
        ctx.arc(c, c, r, 0, 2 * Math.PI)
        ctx.stroke()
        ctx.strokeStyle = toneColor
        ctx.lineCap = "round"
        ctx.beginPath()
        ctx.arc(c, c, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * arc)
        ctx.stroke()
    }
}
