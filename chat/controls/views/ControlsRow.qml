import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Controls

// The chat's controls beside the composer, in their order: permissions, goal, the composer's
// repeat control when it offers one, then on the trailing side model, effort, the key or provider
// notice and context use. Absent controls take no room.
RowLayout {
    id: row

    required property ControlsRowModel controls
    // The owner of goalLit and showingGoalOptions: the composer bar; the goal model without one.
    property QtObject goalHost: controls.goal
    // The composer's repeat control, placed after the goal control.
    property Component repeatControl: null

    objectName: "controlsRow"
    spacing: 2

    PermissionsControl {
        permissions: row.controls.permissions
    }
    GoalControl {
        goal: row.controls.goal
        host: row.goalHost
    }
    Loader {
        objectName: "repeatSlot"
        active: row.repeatControl !== null
        visible: active
        sourceComponent: row.repeatControl
    }
    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 12
    }
    ModelControl {
        modelControl: row.controls.modelControl
    }
    EffortControl {
        effort: row.controls.effort
        visible: row.controls.effort.present
    }
    SlimControl {
        objectName: "keyNotice"
        visible: row.controls.keyNotice.length > 0
        title: row.controls.keyNotice
        systemImage: "key"
        tooltip: row.controls.keyNoticeTooltip
        opacity: 0.8
        onClicked: row.controls.openKeySettings()
    }
    ContextControl {
        context: row.controls.context
        visible: row.controls.context.present
    }
}
