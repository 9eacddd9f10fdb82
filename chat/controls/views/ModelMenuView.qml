import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Controls

// The model menu's rows: agents and their models grouped by provider, switches, more providers.
ScrollView {
    id: view

    property ModelMenu menu

    implicitWidth: 308
    implicitHeight: Math.min(column.implicitHeight, 480)
    contentWidth: availableWidth
    ScrollBar.vertical.policy: column.implicitHeight > 480 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

    Column {
        id: column
        width: view.availableWidth
        spacing: 2

        Repeater {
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
