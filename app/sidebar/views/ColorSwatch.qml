import QtQuick
import Vantle.Ui

// A round swatch of a palette: its colours as a gradient from the top-leading to the
// bottom-trailing corner.
Item {
    id: swatch

    // The palette's stops, lightest first ("#rrggbb").
    property var colors: []
    property real size: 20

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        rotation: -45
        gradient: Gradient {
            GradientStop { position: 0; color: swatch.colors.length > 0 ? swatch.colors[0] : "transparent" }
            GradientStop { position: 0.5; color: swatch.colors.length > 1 ? swatch.colors[1] : "transparent" }
            GradientStop { position: 1; color: swatch.colors.length > 2 ? swatch.colors[2] : "transparent" }
        }
    }
}
