import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A small action of a transcript card (copy, show all, run in a terminal), drawn as CapsuleButton
// draws one but made of plain items: every code block of a chat has its capsules, and a control
// with a content item, a background and a label of its own costs several times as much to make.
// A symbol and a short title on one line, on a soft pill that brightens under the pointer: the
// pill fades over the hover change and switches at once while pressed. The whole rectangle takes
// clicks, the corners outside the pill included. Inside a container that sets
// Env.capsuleIconsOnly the title is left out; assistive technology still reads it. A long title
// is cut to the width given. The tooltip is made when the pointer first comes over the capsule.
Item {
    id: button

    property string title
    // What readers of buttons look for.
    readonly property string text: title
    property string systemImage
    property color color: colors.text
    // The tooltip; none when empty.
    property string help
    property bool iconsOnly: Env.capsuleIconsOnly
    readonly property bool hovered: area.containsMouse
    readonly property bool down: area.pressed
    // The colours of the scene, read once for the whole capsule (a card that read them already
    // hands them on).
    property SceneColors colors: Env.colors

    signal clicked()

    implicitWidth: 20 + iconBox.width + (iconsOnly ? 0 : 6 + titleText.implicitWidth)
    // Always this high: the pill's radius is half of it.
    implicitHeight: 28

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: button.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 14
        antialiasing: true
        color: button.colors.tertiaryFill
    }

    Rectangle {
        objectName: "hoverFill"
        anchors.fill: parent
        radius: 14
        antialiasing: true
        color: button.colors.secondaryFill
        // Held down, it stays lit with the pointer dragged off it.
        opacity: button.hovered || button.down ? 1 : 0

        Behavior on opacity {
            NumberAnimation { duration: Look.capsuleFadeMilliseconds; easing.type: Easing.OutQuad }
        }
    }

    Item {
        id: iconBox

        x: 10
        width: Math.max(18, symbol.implicitWidth)
        height: parent.height

        Symbol {
            id: symbol

            objectName: "capsuleSymbol"
            anchors.centerIn: parent
            name: button.systemImage
            size: 16
            color: button.color
        }
    }

    Text {
        id: titleText

        objectName: "capsuleTitle"
        x: iconBox.x + iconBox.width + 6
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(implicitWidth, button.width - x - 10))
        visible: !button.iconsOnly
        text: button.title
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.Medium
        color: button.color
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.ignored: true
    }

    MouseArea {
        id: area

        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
        onContainsMouseChanged: {
            if (containsMouse && button.help.length > 0) {
                button.ToolTip.delay = 600
                button.ToolTip.text = button.help
                button.ToolTip.visible = true
            } else if (!containsMouse && button.help.length > 0) {
                button.ToolTip.visible = false
            }
        }
    }
}
