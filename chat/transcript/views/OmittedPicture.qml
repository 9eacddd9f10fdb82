import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The stand-in for a picture the daemon left out of a trimmed event: a rounded 4 : 3 shape with a
// small spinner. `shown` fires once it is in view, and the row then asks for the whole event.
Rectangle {
    id: placeholder

    signal shown()

    width: 160
    height: 120
    radius: 12
    color: Env.colors.tertiaryFill

    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Image, loading")

    BusyIndicator {
        anchors.centerIn: parent
        width: 28
        height: 28
        running: placeholder.visible
    }

    // The transcript makes rows only near the visible part, so a placeholder that is made and
    // visible is in view.
    onVisibleChanged: if (visible) shown()
    Component.onCompleted: if (visible) shown()
}
