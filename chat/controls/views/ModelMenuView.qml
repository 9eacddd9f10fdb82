import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Controls

// The model menu's rows: agents and their models grouped by provider, switches, more providers.
// It scrolls within the room it is given, and the arrow keys move through the rows that can be
// chosen (Return chooses; Escape closes the popover).
ScrollView {
    id: view

    property ModelMenu menu
    // The most height the window leaves it.
    property real maxHeight: 480

    implicitWidth: 308
    implicitHeight: Math.min(column.implicitHeight, maxHeight)
    contentWidth: availableWidth
    ScrollBar.vertical.policy: column.implicitHeight > maxHeight ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    focus: true

    // Keeps the highlighted row in sight.
    function reveal(index) {
        const item = rows.itemAt(index)
        if (!item)
            return
        const flick = view.contentItem
        if (item.y < flick.contentY)
            flick.contentY = item.y
        else if (item.y + item.height > flick.contentY + view.availableHeight)
            flick.contentY = item.y + item.height - view.availableHeight
    }

    Keys.onUpPressed: if (view.menu) view.menu.moveHighlight(-1)
    Keys.onDownPressed: if (view.menu) view.menu.moveHighlight(1)
    Keys.onReturnPressed: if (view.menu) view.menu.chooseHighlighted()
    Keys.onEnterPressed: if (view.menu) view.menu.chooseHighlighted()

    Connections {
        target: view.menu
        function onHighlightedChanged() { view.reveal(view.menu.highlighted) }
    }

    Column {
        id: column
        width: view.availableWidth
        spacing: 2

        Repeater {
            id: rows
            model: view.menu ? view.menu.rows : []

            delegate: Loader {
                id: line
                required property var modelData
                required property int index
                width: column.width
                sourceComponent: modelData.kind === "agentHeading" ? agentHeading
                               : modelData.kind === "groupHeading" ? groupHeading
                               : modelData.kind === "divider" ? divider
                               : modelData.kind === "toggle" ? toggle
                               : modelData.kind === "loading" || modelData.kind === "unavailable" || modelData.kind === "noModels" ? note
                               : choice

                Component {
                    id: agentHeading
                    Row {
                        spacing: 6
                        leftPadding: 8
                        topPadding: 4
                        bottomPadding: 2
                        EngineMonogram {
                            anchors.verticalCenter: parent.verticalCenter
                            letters: line.modelData.letters
                            size: 14
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: line.modelData.title
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: Env.colors.secondaryText
                        }
                    }
                }
                Component {
                    id: groupHeading
                    Row {
                        spacing: 5
                        leftPadding: 8
                        topPadding: 2
                        EngineMonogram {
                            anchors.verticalCenter: parent.verticalCenter
                            letters: line.modelData.letters
                            size: 12
                            color: Env.colors.tertiaryText
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: line.modelData.title
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            color: Env.colors.tertiaryText
                        }
                    }
                }
                Component {
                    id: divider
                    Item {
                        implicitHeight: 9
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            height: 1
                            color: Env.colors.separator
                        }
                    }
                }
                Component {
                    id: note
                    Row {
                        spacing: 6
                        leftPadding: 8
                        topPadding: 4
                        bottomPadding: 4
                        BusyIndicator {
                            visible: line.modelData.kind === "loading"
                            running: visible
                            width: 14
                            height: 14
                        }
                        Label {
                            objectName: "menuNote" + line.index
                            width: column.width - 16
                            text: line.modelData.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 11
                            color: Env.colors.secondaryText
                        }
                    }
                }
                Component {
                    id: toggle
                    ThemedSwitch {
                        id: switchRow

                        objectName: "menuSwitch" + line.index
                        leftPadding: 8
                        checked: line.modelData.selected
                        onToggled: view.menu.toggle(line.index, checked)
                        // The switch sits at the top of its title, with the title and its line
                        // beside it, clear of it.
                        indicator.y: switchRow.topPadding
                        contentItem: Column {
                            leftPadding: switchRow.indicator.width + switchRow.spacing
                            spacing: 1
                            Label {
                                text: line.modelData.title
                                textFormat: Text.PlainText
                            }
                            Label {
                                text: line.modelData.detail
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: Env.colors.secondaryText
                            }
                        }
                    }
                }
                Component {
                    id: choice
                    ChoiceRow {
                        objectName: "menuRow" + line.index
                        leftPadding: line.modelData.kind === "provider" ? 10 : 0
                        title: line.modelData.title
                        detail: line.modelData.detail
                        selected: line.modelData.selected
                        highlighted: view.menu !== null && view.menu.highlighted === line.index
                        enabled: line.modelData.enabled
                        opacity: line.modelData.kind === "provider" ? (line.modelData.dimmed ? 0.7 : 1)
                                 : line.modelData.dimmed ? 0.55 : 1
                        onClicked: view.menu.choose(line.index)
                    }
                }
            }
        }
    }
}
