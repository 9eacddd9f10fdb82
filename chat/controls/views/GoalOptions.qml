import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Controls

// The goal's options: its time limit, and whether a chat that asks runs the goal on Auto.
Column {
    id: options

    required property GoalControlModel goal

    spacing: 12
    width: 272

    SymbolLabel {
        title: qsTr("Goal")
        systemImage: "flag.fill"
        color: Env.colors.accent
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
    Label {
        width: parent.width
        text: qsTr("Send your message to start. The agent keeps going until it's done, needs you, or time runs out.")
        wrapMode: Text.Wrap
        color: Env.colors.secondaryText
    }
    Column {
        width: parent.width
        spacing: 4

        Label {
            text: qsTr("Time limit")
            font.pixelSize: 11
            color: Env.colors.secondaryText
        }
        ThemedSegments {
            objectName: "goalLimits"
            model: options.goal.timeLimits.map(limit => ({value: limit.minutes, text: limit.title}))
            currentValue: options.goal.minutes
            // The limits share the popover's width instead of running past its edge.
            segmentWidth: Math.floor(parent.width / Math.max(1, options.goal.timeLimits.length))
            onActivated: value => options.goal.minutes = value
        }
    }
    Column {
        width: parent.width
        spacing: 4
        visible: options.goal.offersAuto

        ThemedSwitch {
            objectName: "goalSwitchToAuto"
            text: qsTr("Switch to Auto permissions")
            checked: options.goal.switchToAuto
            onToggled: options.goal.switchToAuto = checked
        }
        Label {
            objectName: "goalAutoCaption"
            width: parent.width
            text: options.goal.autoCaption
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Env.colors.secondaryText
        }
    }
}
