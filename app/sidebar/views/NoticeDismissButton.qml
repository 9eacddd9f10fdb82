import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The small cross of a list notice: "Got it"; the badge beside the server's name keeps the notice.
Item {
    id: button

    signal dismiss()

    implicitWidth: 18
    implicitHeight: 18

    Symbol {
        anchors.centerIn: parent
        name: "xmark"
        size: 9
        color: Env.colors.secondaryText
    }

    HoverHandler {
        id: hover
    }

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: button.dismiss()
    }

    ToolTip.visible: hover.hovered
    ToolTip.text: qsTr("Got it. The badge beside the server's name keeps this.")
    ToolTip.delay: 600
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Got it")
}
