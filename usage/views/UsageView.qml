import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Usage

// The usage window's form: the period and its totals, the notes on servers missing from the
// count, the plan accounts, the custom-provider accounts, a chart by day per service and the
// usage by server, chat, key and model. The model words everything; this lays it out. A "By
// Chat" row asks for its chat's window through `openChat`.
ThemedForm {
    id: view

    readonly property alias model: usage
    readonly property var screen: usage.screen
    signal openChat(string serverID, string sessionID)

    objectName: "usageView"

    UsageWindowModel {
        id: usage

        objectName: "usageModel"
        app: UsageEngine.app
        onOpenChat: (serverID, sessionID) => view.openChat(serverID, sessionID)
    }

    Shortcut {
        sequences: [StandardKey.Refresh, "Ctrl+R"]
        onActivated: usage.refresh()
    }

    Item {
        Layout.preferredHeight: 4
    }

    // The period and its totals.
    FormSection {
        RowLayout {
            Layout.fillWidth: true

            ThemedSegments {
                objectName: "periodPicker"
                Accessible.name: qsTr("Period")
                model: usage.periodTitles.map((title, index) => ({value: index, text: title}))
                currentValue: usage.period
                onActivated: value => usage.period = value
            }

            Item {
                Layout.fillWidth: true
            }

            ToolButton {
                objectName: "refreshButton"
                flat: true
                Accessible.name: qsTr("Refresh")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Refresh")
                onClicked: usage.refresh()
                contentItem: Symbol {
                    name: "arrow.clockwise"
                    size: 14
                    color: Env.colors.secondaryText
                }
            }
        }

        RowLayout {
            objectName: "counting"
            visible: view.screen.counting
            spacing: 8

            BusyIndicator {
                running: parent.visible
                implicitWidth: 18
                implicitHeight: 18
            }

            Label {
                text: qsTr("Counting…")
                textFormat: Text.PlainText
                color: Env.colors.secondaryText
            }
        }

        ColumnLayout {
            objectName: "totals"
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            visible: !view.screen.counting
            spacing: 4

            Row {
                spacing: 6

                Label {
                    id: headline

                    objectName: "headline"
                    text: view.screen.headline || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 26
                    font.weight: Font.DemiBold
                    color: Env.colors.text
                }

                Label {
                    objectName: "headlineNote"
                    anchors.baseline: headline.baseline
                    text: view.screen.headlineNote || ""
                    textFormat: Text.PlainText
                    color: Env.colors.secondaryText
                }
            }

            Repeater {
                model: view.screen.covers || []

                delegate: Label {
                    required property string modelData

                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Env.colors.text
                }
            }

            Label {
                text: view.screen.tokens || ""
                textFormat: Text.PlainText
                color: Env.colors.secondaryText
            }

            Label {
                visible: text.length > 0
                text: view.screen.running || ""
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Env.colors.secondaryText
            }
        }

        UsageNote {
            Layout.fillWidth: true
            visible: (view.screen.unpriced || "").length > 0
            text: view.screen.unpriced || ""
            systemImage: "questionmark.circle"
        }

        Repeater {
            model: view.screen.notes

            delegate: UsageNote {
                required property var modelData

                objectName: "note"
                Layout.fillWidth: true
                text: modelData.text
                systemImage: modelData.symbol
            }
        }
    }

    // The plan accounts, grouped by service.
    FormSection {
        objectName: "plans"
        visible: view.screen.plans.length > 0
        header: qsTr("Plans")
        footer: qsTr("Each bar in the sidebar averages that service's accounts. Check one to show it instead.")

        Repeater {
            model: view.screen.plans

            delegate: ColumnLayout {
                id: planGroup

                required property var modelData

                Layout.fillWidth: true
                spacing: 8

                Repeater {
                    model: planGroup.modelData.rows

                    delegate: PlanAccountRow {
                        required property var modelData

                        Layout.fillWidth: true
                        row: modelData
                        onToggled: usage.toggleWatched(modelData.service, modelData.watchKey, modelData.watched)
                    }
                }

                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                    Layout.bottomMargin: 2
                    visible: text.length > 0
                    text: planGroup.modelData.quiet
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Env.colors.secondaryText
                }
            }
        }
    }

    // The custom-provider accounts, a section each.
    Repeater {
        model: view.screen.providers

        delegate: FormSection {
            required property var modelData

            header: modelData.heading

            ProviderAccountRows {
                Layout.fillWidth: true
                account: modelData
            }
        }
    }

    // A chart by day per service.
    Repeater {
        model: view.screen.days

        delegate: FormSection {
            id: daySection

            required property var modelData

            objectName: "daySection"
            header: modelData.header

            DayChart {
                Layout.fillWidth: true
                Layout.preferredHeight: 150
                Layout.topMargin: 6
                Layout.bottomMargin: 6
                visible: daySection.modelData.chart !== undefined
                chart: daySection.modelData.chart || ({series: [], legend: false, bars: [], barWidth: 0, valueMarks: [], dayMarks: []})
            }

            Label {
                Layout.fillWidth: true
                text: daySection.modelData.chart !== undefined ? daySection.modelData.summary : daySection.modelData.none
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: daySection.modelData.chart !== undefined ? 11 : 13
                color: Env.colors.secondaryText
            }
        }
    }

    // By server, chat, key and model.
    Repeater {
        model: view.screen.groups

        delegate: FormSection {
            id: groupSection

            required property var modelData

            objectName: "groupSection"
            header: modelData.header

            Repeater {
                model: groupSection.modelData.rows

                delegate: UsageLineRow {
                    id: lineRow

                    required property var modelData

                    Layout.fillWidth: true
                    line: modelData
                    opens: groupSection.modelData.opens

                    TapHandler {
                        enabled: lineRow.opens
                        onTapped: usage.openLine(lineRow.modelData.serverID, lineRow.modelData.sessionID)
                    }
                    HoverHandler {
                        enabled: lineRow.opens
                        cursorShape: Qt.PointingHandCursor
                    }
                }
            }
        }
    }

    FormSection {
        objectName: "emptySection"
        visible: (view.screen.empty || "").length > 0

        Label {
            Layout.fillWidth: true
            text: view.screen.empty || ""
            textFormat: Text.PlainText
            color: Env.colors.secondaryText
        }
    }

    Label {
        objectName: "footer"
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.bottomMargin: 16
        text: view.screen.footer
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: Env.colors.secondaryText
    }
}
