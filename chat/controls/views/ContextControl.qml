import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Controls

// How much of the agent's context the chat has used; its popover has the numbers, the cost so far
// and the two ways to make room.
SlimControl {
    id: control

    required property ContextControlModel context

    objectName: "contextControl"
    tooltip: context.tooltip
    popoverShown: popover.visible
    Accessible.name: context.accessibleName
    iconItem: Component {
        ContextRing {
            objectName: "contextRing"
            arc: control.context.arc
            tone: control.context.tone
        }
    }
    onClicked: popover.open()
    Component.onCompleted: context.refreshEstimate()

    Connections {
        target: control.context
        function onClosePopover() { popover.close() }
    }

    ControlPopover {
        id: popover
        objectName: "contextPopover"
        anchorItem: control
        parent: control
        padding: 14
        width: 260

        contentItem: Column {
            spacing: 8

            Label {
                objectName: "contextHeadline"
                text: control.context.headline
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "contextNumbers"
                width: 232
                text: control.context.numbers
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Env.colors.secondaryText
            }
            Label {
                objectName: "contextHint"
                width: 232
                visible: control.context.showsHint
                text: control.context.hint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            Column {
                spacing: 6
                visible: control.context.canCompact

                Button {
                    objectName: "compact"
                    text: qsTr("Compact")
                    enabled: control.context.buttonsEnabled
                    onClicked: control.context.compact()
                    contentItem: SymbolLabel {
                        title: parent.text
                        systemImage: "arrow.down.right.and.arrow.up.left"
                        symbolSize: 12
                    }
                }
                Button {
                    objectName: "newChatWithSummary"
                    visible: control.context.offersNewChat
                    text: control.context.newChatTitle
                    enabled: control.context.buttonsEnabled
                    onClicked: control.context.newChatWithSummary()
                    contentItem: SymbolLabel {
                        title: parent.text
                        systemImage: "arrow.triangle.branch"
                        symbolSize: 12
                    }
                }
                Label {
                    width: 232
                    text: control.context.compactNote
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Env.colors.secondaryText
                }
            }
        }
    }
}
