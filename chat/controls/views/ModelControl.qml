import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Controls

// The chat's model (or agent) beside the agent's letters; its popover is the model menu.
SlimControl {
    id: control

    required property ModelControlModel modelControl

    objectName: "modelControl"
    title: modelControl.title
    tooltip: qsTr("Model")
    iconItem: Component {
        EngineMonogram {
            letters: control.modelControl.letters
            size: 15
            color: control.titleColor
        }
    }
    onClicked: {
        control.modelControl.openMenu()
        popover.open()
    }

    Connections {
        target: control.modelControl
        function onClosePopover() { popover.close() }
    }

    ControlPopover {
        id: popover
        objectName: "modelPopover"
        anchorItem: control
        parent: control
        width: 320
        onClosed: control.modelControl.closeMenu()

        contentItem: ModelMenuView {
            menu: control.modelControl.menu
        }
    }
}
