import QtQuick
import QtQuick.Controls
import Vantle.Ui

// File commands as menu entries: a divider before "Delete…" unless it comes first; disabled ones
// shown but not chosen.
Menu {
    id: menu

    property var commands: []
    signal chosen(string action)

    Repeater {
        model: menu.commands

        MenuItem {
            required property var modelData
            required property int index

            objectName: "menu_" + modelData.action
            text: modelData.title
            enabled: !modelData.disabled
            onTriggered: menu.chosen(modelData.action)

            // The divider before a destructive entry that is not the first.
            Rectangle {
                visible: parent.modelData.destructive && parent.index > 0
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                height: 1
                color: Env.colors.separator
            }
        }
    }
}
