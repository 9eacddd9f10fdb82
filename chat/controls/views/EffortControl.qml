import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Controls

// The agent's effort, named in the colour of its level; its popover has the staircase and the list.
SlimControl {
    id: control

    required property EffortControlModel effort

    objectName: "effortControl"
    tooltip: effort.tooltip
    popoverShown: popover.visible
    Accessible.name: effort.name
    onClicked: popover.open()

    contentItem: Item {
        implicitWidth: label.implicitWidth + 14
        implicitHeight: label.implicitHeight
        EffortText {
            id: label
            x: 7
            anchors.verticalCenter: parent.verticalCenter
            name: control.effort.name
            tone: control.effort.tone
            toneColor: control.effort.toneColor
            paletteColors: control.effort.palette
        }
    }

    ControlPopover {
        id: popover
        objectName: "effortPopover"
        anchorItem: control
        parent: control
        padding: 10
        width: 290

        contentItem: ScrollView {
            implicitHeight: Math.min(picker.implicitHeight, 420)
            contentWidth: availableWidth

            Column {
                id: picker
                width: 270
                spacing: 8

                PopoverHeading {
                    text: control.effort.heading
                }
                EffortDotsView {
                    objectName: "effortDots"
                    x: 8
                    width: parent.width - 16
                    effort: control.effort
                    visible: control.effort.dotCount >= 2
                }
                Column {
                    width: parent.width
                    Repeater {
                        model: control.effort.rows
                        delegate: ChoiceRow {
                            required property var modelData
                            required property int index
                            objectName: "effortRow" + index
                            width: 270
                            title: modelData.title
                            detail: modelData.detail
                            selected: modelData.selected
                            titleColor: modelData.tone === "neutral" ? Env.colors.text
                                        : (Env.dark ? modelData.dark : modelData.light)
                            onClicked: control.effort.chooseRow(index)
                        }
                    }
                }
            }
        }
    }
}
