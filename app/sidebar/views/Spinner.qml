import QtQuick
import Vantle.Ui

// A small turning progress mark.
Symbol {
    id: spinner

    name: "progress.indicator"
    size: 12
    color: Env.colors.secondaryText

    RotationAnimation on rotation {
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: spinner.visible && !Env.reduceMotion
    }
}
