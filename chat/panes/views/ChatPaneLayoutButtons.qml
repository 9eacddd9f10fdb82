import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.ChatPanes

// The chat toolbar's layout buttons: the layouts the chat is not in (with the pane hidden, Half
// and Half and Pane Only; in Pane Only, Chat Only and Half and Half; else Chat Only and Pane
// Only).
Row {
    id: buttons

    property string chatID
    property string serverID
    property PaneLayoutState layout: Env.paneLayout ? Env.paneLayout : ownLayout
    // For the chat toolbar's fitting.
    readonly property string toolbarPart: "layouts"
    readonly property string toolbarTitle: qsTr("Pane Layout")

    objectName: "paneLayoutButtons"
    spacing: 2

    PaneLayoutState { id: ownLayout }

    ChatPaneModel {
        id: paneModel

        chatID: buttons.chatID
        serverID: buttons.serverID
        preset: buttons.layout.presetText
    }

    function activated() { paneModel.toggleShown() }

    Repeater {
        model: paneModel.layoutButtons

        delegate: ToolButton {
            required property string modelData

            objectName: "layout:" + modelData
            anchors.verticalCenter: parent.verticalCenter
            // A toolbar button's size: the 18 × 13 picture with room around it.
            implicitWidth: 38
            implicitHeight: 28
            flat: true
            readonly property string title: modelData === "chatOnly" ? qsTr("Chat Only")
                                             : modelData === "half" ? qsTr("Half and Half") : qsTr("Pane Only")
            Accessible.name: title
            ToolTip.visible: hovered
            ToolTip.delay: 800
            ToolTip.text: title
            contentItem: PaneLayoutIcon {
                implicitWidth: 18
                implicitHeight: 13
                layout: modelData
                color: Env.colors.secondaryText
            }
            onClicked: paneModel.applyLayout(modelData, buttons.layout)
        }
    }
}
