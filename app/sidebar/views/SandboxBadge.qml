import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The quiet shield beside the name of a server whose agents run in a sandbox.
Symbol {
    id: badge

    property string help: qsTr("Agents run in a sandbox, away from the Vantle Daemon and its keys.")

    name: "checkmark.shield"
    size: 11
    color: Env.colors.secondaryText

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered
    ToolTip.text: help
    ToolTip.delay: 600
    Accessible.name: qsTr("Agents sandboxed")
}
