import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Sidebar

// The "More" button at the trailing edge of a hovered row: an ellipsis on a 22-point square that
// opens the row's menu.
Item {
    id: button

    // The row's menu, a Menu component.
    property Component menu
    // Or a function(at, x, y) that opens it.
    property var opener: null
    // The row sits on an emphasised selection.
    property bool increasedProminence: false
    property bool hoverOverride: false
    readonly property bool lit: hover.hovered || hoverOverride

    // Opens the row's menu under the button, as a click does.
    function openMenu() {
        if (button.opener) {
            button.opener(button, 0, button.height)
            return
        }
        if (!button.menu)
            return
        const opened = button.menu.createObject(button)
        opened.closed.connect(opened.destroy)
        opened.popup(button, 0, button.height)
    }

    implicitWidth: 22
    implicitHeight: 22

    Rectangle {
        objectName: "backing"
        anchors.fill: parent
        radius: 5
        color: button.increasedProminence ? SidebarLook.faded("white", 0.2) : SidebarLook.faded(Env.colors.text, 0.1)
        opacity: button.lit ? 1 : 0
    }

    Symbol {
        anchors.centerIn: parent
        name: "ellipsis"
        size: 13
        color: button.increasedProminence ? Env.colors.onAccent : button.lit ? Env.colors.text : Env.colors.secondaryText
    }

    HoverHandler {
        id: hover
    }

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: button.openMenu()
    }

    ToolTip.visible: hover.hovered
    ToolTip.text: qsTr("More")
    ToolTip.delay: 600
    Accessible.name: qsTr("More")
    Accessible.role: Accessible.Button
}
