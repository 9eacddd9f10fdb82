import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Controls

// The chat's permission mode, never lit; its popover lists the three modes.
SlimControl {
    id: control

    required property PermissionsControlModel permissions

    objectName: "permissionsControl"
    title: permissions.title
    systemImage: permissions.symbol
    tooltip: permissions.tooltip
    popoverShown: popover.visible
    onClicked: popover.open()

    ControlPopover {
        id: popover
        objectName: "permissionsPopover"
        anchorItem: control
        parent: control
        width: 280

        contentItem: Column {
            spacing: 2

            PopoverHeading {
                text: qsTr("Permissions")
            }
            Repeater {
                model: control.permissions.rows

                delegate: ChoiceRow {
                    required property var modelData
                    required property int index
                    objectName: "permissionsRow" + index
                    width: 268
                    title: modelData.title
                    detail: modelData.detail
                    selected: modelData.selected
                    onClicked: {
                        popover.close()
                        control.permissions.choose(index)
                    }
                }
            }
        }
    }
}
