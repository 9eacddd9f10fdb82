import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Agents
import Vantle.Controls

// The chat's model (or agent) beside the agent's letters; its popover is the model menu. It owns
// the two key sheets the menu asks for, over the window: choosing one of the user's keys, and
// adding a new one (which opens only once the chooser has gone).
SlimControl {
    id: control

    required property ModelControlModel modelControl

    objectName: "modelControl"
    title: modelControl.title
    tooltip: qsTr("Model")
    popoverShown: popover.visible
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
            // The window's height less the popover's padding and a margin: a short window scrolls.
            maxHeight: Math.max(120, Math.min(480, (control.Window.height > 0 ? control.Window.height : 600) - 64))
        }
    }

    KeySheet {
        objectName: "chooseKeySheet"
        wanted: control.modelControl.choosingKey.length > 0
        // Once closed: the add-key sheet it may have asked for opens now.
        onClosed: Qt.callLater(control.modelControl.chooserDismissed)

        contentItem: Loader {
            active: control.modelControl.chooser !== null
            sourceComponent: UseWhichKeySheet {
                chooser: control.modelControl.chooser
            }
        }
    }

    KeySheet {
        objectName: "addKeySheet"
        wanted: control.modelControl.addingKey.length > 0
        onClosed: Qt.callLater(control.modelControl.adderDismissed)

        contentItem: Loader {
            active: control.modelControl.adder !== null
            sourceComponent: AddApiKeySheet {
                form: control.modelControl.adder
                onCancelled: control.modelControl.adderDismissed()
            }
        }
    }

    component KeySheet: Popup {
        id: keySheet

        property bool wanted: false

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: contentItem.item ? contentItem.item.implicitWidth : 0
        height: contentItem.item ? contentItem.item.implicitHeight : 0
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onWantedChanged: wanted ? open() : close()

        background: Rectangle {
            radius: 10
            color: Env.colors.windowBackground
            border.width: 0.5
            border.color: Env.colors.separator
        }
    }
}
