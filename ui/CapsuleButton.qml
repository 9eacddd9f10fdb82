import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A small action beside transcript content (copy, show all, run in a terminal): a capsule label
// on a soft pill that brightens under the pointer. The pill fades over the hover change and
// switches at once while pressed; it has no border, no focus ring and no disabled look. The whole
// rectangle of the label takes clicks, the corners outside the pill included.
AbstractButton {
    id: button

    property string title

    text: title
    property string systemImage
    property color color: Env.colors.text
    // The tooltip; none when empty.
    property string help

    padding: 0
    hoverEnabled: true
    implicitWidth: implicitContentWidth
    implicitHeight: 28

    Accessible.name: title

    contentItem: CapsuleLabel {
        objectName: "capsuleLabel"
        title: button.title
        systemImage: button.systemImage
        color: button.color
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            antialiasing: true
            color: Env.colors.tertiaryFill
        }

        Rectangle {
            objectName: "hoverFill"
            anchors.fill: parent
            radius: height / 2
            antialiasing: true
            color: Env.colors.secondaryFill
            opacity: button.hovered ? 1 : 0

            Behavior on opacity {
                NumberAnimation { duration: Look.capsuleFadeMilliseconds; easing.type: Easing.OutQuad }
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            antialiasing: true
            color: Env.colors.secondaryFill
            visible: button.down && !button.hovered
        }
    }

    ToolTip.visible: help.length > 0 && hovered
    ToolTip.text: help
    ToolTip.delay: 600
}
