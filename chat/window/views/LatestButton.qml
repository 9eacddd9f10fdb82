import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The round button that brings the list back to its latest row.
AbstractButton {
    id: button

    property bool shown: false

    width: 36
    height: 36
    opacity: shown ? 1 : 0
    scale: shown ? 1 : 0.9
    visible: opacity > 0
    hoverEnabled: true
    Accessible.name: qsTr("Latest")
    ToolTip.visible: hovered
    ToolTip.text: qsTr("Scroll to the latest")

    Behavior on opacity {
        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
    }
    Behavior on scale {
        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
    }

    background: Rectangle {
        radius: width / 2
        color: Env.colors.card
        border.width: 0.5
        border.color: Qt.rgba(Env.colors.secondaryText.r, Env.colors.secondaryText.g, Env.colors.secondaryText.b, 0.25)
    }
    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: "arrow.down"
            size: 15
            color: Env.colors.text
        }
    }
}
