import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// One service's usage by day as bars: the estimated cost, with what a plan covered stacked on
// it, over the days the window asks for; value marks on the trailing side, day marks below, and
// a legend when a plan covered something. `chart` is worked out by the model: every position is
// a share of the plot's width or height.
ColumnLayout {
    id: root

    property var chart: ({series: [], legend: false, bars: [], barWidth: 0, valueMarks: [], dayMarks: [], emptyText: ""})
    readonly property color estimateColor: Env.colors.accent
    readonly property color planColor: Qt.alpha(Env.colors.accent, 0.35)

    spacing: 4

    Item {
        id: frame

        readonly property real axisWidth: 44
        readonly property real dayLabelHeight: 16
        readonly property real plotWidth: Math.max(width - axisWidth, 1)
        readonly property real plotHeight: Math.max(height - dayLabelHeight, 1)
        // Every how many day marks a label fits without running into the next one.
        readonly property real markSpacing: root.chart.dayMarks.length > 1
            ? (root.chart.dayMarks[1].position - root.chart.dayMarks[0].position) * plotWidth : plotWidth
        readonly property int dayLabelEvery: Math.max(1, Math.ceil((widestDay.advanceWidth + 8) / Math.max(markSpacing, 1)))

        TextMetrics {
            id: widestDay

            font.pixelSize: 10
            text: root.chart.dayMarks.reduce((widest, m) => m.label.length > widest.length ? m.label : widest, "")
        }

        Layout.fillWidth: true
        Layout.fillHeight: true

        // Value marks: a grid line and "$" with the amount.
        Repeater {
            model: root.chart.valueMarks

            delegate: Item {
                required property var modelData

                y: frame.plotHeight * (1 - modelData.position)
                width: frame.width
                height: 1

                Rectangle {
                    width: frame.plotWidth
                    height: 0.5
                    color: Env.colors.separator
                }

                // Centred on its line, but kept within the plot's height so that the lowest
                // mark stays clear of the day labels under it and the highest of the section above.
                Label {
                    x: frame.plotWidth + 6
                    y: Math.max(-parent.y, Math.min(-height / 2, frame.plotHeight - parent.y - height))
                    text: modelData.label
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Env.colors.secondaryText
                }
            }
        }

        // Day marks: a grid line and the month and day.
        Repeater {
            model: root.chart.dayMarks

            delegate: Item {
                required property var modelData
                required property int index

                x: frame.plotWidth * modelData.position
                width: 1
                height: frame.height

                Rectangle {
                    width: 0.5
                    height: frame.plotHeight
                    color: Env.colors.separator
                }

                Label {
                    x: 2
                    y: frame.plotHeight + 2
                    visible: index % frame.dayLabelEvery === 0 && parent.x + implicitWidth < frame.plotWidth + frame.axisWidth
                    text: modelData.label
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Env.colors.secondaryText
                }
            }
        }

        // No day has an amount: say so where the bars would be, on the card's colour so that
        // the day lines do not run through the words.
        Label {
            objectName: "chartEmpty"
            x: (frame.plotWidth - width) / 2
            y: (frame.plotHeight - height) / 2
            width: Math.min(implicitWidth, frame.plotWidth)
            visible: text.length > 0
            text: root.chart.emptyText || ""
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            padding: 6
            font.pixelSize: 11
            color: Env.colors.secondaryText
            background: Rectangle {
                color: Env.colors.card
            }
        }

        // The bars: the estimate from the axis, what a plan covered on top of it.
        Repeater {
            objectName: "bars"
            model: root.chart.bars

            delegate: Item {
                required property var modelData

                readonly property real dayWidth: (modelData.end - modelData.start) * frame.plotWidth
                readonly property real barWidth: root.chart.barWidth > 0 ? root.chart.barWidth : Math.max(dayWidth * 0.7, 1)

                x: (modelData.start + modelData.end) / 2 * frame.plotWidth - barWidth / 2
                width: barWidth
                height: frame.plotHeight

                Rectangle {
                    id: estimate

                    objectName: "estimateBar"
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: modelData.estimate * frame.plotHeight
                    visible: height > 0
                    color: root.estimateColor
                }

                Rectangle {
                    objectName: "planBar"
                    anchors.bottom: estimate.top
                    width: parent.width
                    height: modelData.plan * frame.plotHeight
                    visible: height > 0
                    color: root.planColor
                }
            }
        }
    }

    Row {
        visible: root.chart.legend
        spacing: 12

        Repeater {
            model: root.chart.series

            delegate: Row {
                required property string modelData

                spacing: 4

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: modelData === "Estimate" ? root.estimateColor : root.planColor
                }

                Label {
                    text: modelData === "Estimate" ? qsTr("Estimate") : qsTr("Covered by plan")
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Env.colors.secondaryText
                }
            }
        }
    }
}
