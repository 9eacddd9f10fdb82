import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Controls

// Goal mode for the next message: off, lit with its time limit and options, or, while a goal runs
// in the chat, a stop button. `host` owns goalLit and showingGoalOptions (the composer bar).
Item {
    id: root

    required property GoalControlModel goal
    property QtObject host: goal

    readonly property bool lit: host ? host.goalLit : false
    readonly property string shown: goal.running ? "running" : lit ? "lit" : "off"

    objectName: "goalControl"
    implicitWidth: shown === "lit" ? pair.implicitWidth : shown === "running" ? stopButton.implicitWidth : offButton.implicitWidth
    implicitHeight: 26

    SlimControl {
        id: offButton
        objectName: "goalOff"
        visible: root.shown === "off"
        enabled: root.goal.offEnabled
        title: qsTr("Goal")
        systemImage: "flag"
        tooltip: qsTr("Goal: the agent keeps going until it's done")
        onClicked: root.goal.turnOn(root.host)
    }

    SlimControl {
        id: stopButton
        objectName: "goalStop"
        visible: root.shown === "running"
        lit: true
        tint: Env.colors.red
        title: qsTr("Stop Goal")
        systemImage: "stop.circle"
        tooltip: qsTr("Stop the goal run")
        onClicked: root.goal.stop()
    }

    Rectangle {
        id: pair
        objectName: "goalPair"
        visible: root.shown === "lit"
        radius: 7
        color: Qt.rgba(Env.colors.accent.r, Env.colors.accent.g, Env.colors.accent.b, 0.12)
        implicitWidth: goalHalf.implicitWidth + timeHalf.implicitWidth
        implicitHeight: 26
        width: implicitWidth
        height: implicitHeight

        Row {
            anchors.fill: parent

            AbstractButton {
                id: goalHalf
                objectName: "goalLitHalf"
                height: 26
                implicitWidth: goalLabel.implicitWidth + 10
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Turn Goal off: the next message is an ordinary one")
                ToolTip.delay: 600
                onClicked: root.goal.turnOff(root.host)
                contentItem: Item {
                    SymbolLabel {
                        id: goalLabel
                        x: 7
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        title: qsTr("Goal")
                        systemImage: "flag.fill"
                        symbolSize: 12
                        color: Env.colors.accent
                        font.pixelSize: 13
                    }
                }
            }
            AbstractButton {
                id: timeHalf
                objectName: "goalTime"
                height: 26
                implicitWidth: timeLabel.implicitWidth + 7
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Time limit and permissions for the goal")
                ToolTip.delay: 600
                onClicked: root.goal.toggleOptions(root.host)
                contentItem: Item {
                    Label {
                        id: timeLabel
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.goal.timeText
                        textFormat: Text.PlainText
                        color: Env.colors.accent
                        font.pixelSize: 13
                    }
                }
            }
        }
    }

    ControlPopover {
        id: options
        objectName: "goalOptions"
        anchorItem: pair
        parent: root
        padding: 14
        width: 300
        visible: root.shown === "lit" && root.host !== null && root.host.showingGoalOptions
        onClosed: if (root.host && root.host.showingGoalOptions) root.host.showingGoalOptions = false

        contentItem: GoalOptions {
            goal: root.goal
        }
    }
}
