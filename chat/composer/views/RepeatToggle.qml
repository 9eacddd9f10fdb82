import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Composer
import Vantle.Schedules

// The composer's Repeat toggle for the controls row: off, one "Repeat" button that opens the
// options (with "Turn On", or a choice in them, the message repeats; closed, it goes once); on, "Repeat" (turns it off) beside the phrase of when it repeats (opens
// the options). The options choose how often, the weekday and the time, straight into the stored
// choice. Shown only while the composer offers a repeat.
Item {
    id: root

    property QtObject bar
    property var colors: Env.colors
    readonly property bool lit: bar ? bar.repeat.repeatLit : false

    visible: bar ? bar.repeat.repeatAvailable : false
    implicitWidth: lit ? litGroup.implicitWidth : offButton.implicitWidth
    implicitHeight: 26

    AbstractButton {
        id: offButton

        objectName: "repeatOff"
        visible: !root.lit
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: offLabel.implicitWidth + 14
        implicitHeight: 26
        text: qsTr("Repeat")
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: qsTr("Repeat: send this message again on a schedule, in this chat")
        onClicked: root.bar.repeat.openRepeat()
        background: Rectangle {
            radius: 7
            color: offButton.hovered ? Qt.rgba(root.colors.secondaryText.r, root.colors.secondaryText.g,
                                               root.colors.secondaryText.b, 0.12) : "transparent"
        }
        contentItem: SymbolLabel {
            id: offLabel

            title: offButton.text
            systemImage: "arrow.clockwise"
            symbolSize: 12
            // Not lit, yet tinted with the accent as the composer's other slim controls are.
            color: root.colors.accent
        }
    }

    Rectangle {
        id: litGroup

        visible: root.lit
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: litRow.implicitWidth
        implicitHeight: 26
        width: implicitWidth
        height: implicitHeight
        radius: 7
        color: Qt.rgba(root.colors.accent.r, root.colors.accent.g, root.colors.accent.b, 0.12)

        Row {
            id: litRow

            spacing: 0

            AbstractButton {
                id: onButton

                objectName: "repeatOn"
                implicitWidth: onLabel.implicitWidth + 10
                implicitHeight: 26
                leftPadding: 7
                rightPadding: 3
                text: qsTr("Repeat")
                hoverEnabled: true
                // Not over the open options, whose own words explain them.
                ToolTip.visible: hovered && !options.visible
                ToolTip.delay: 600
                ToolTip.text: qsTr("Turn Repeat off: the message goes once")
                onClicked: {
                    root.bar.repeat.repeatLit = false
                    root.bar.repeat.showingRepeatOptions = false
                }
                contentItem: SymbolLabel {
                    id: onLabel

                    title: onButton.text
                    systemImage: "arrow.clockwise"
                    symbolSize: 12
                    color: root.colors.accent
                }
                background: Item {}
            }
            AbstractButton {
                id: phraseButton

                objectName: "repeatPhrase"
                implicitWidth: phrase.implicitWidth + 7
                implicitHeight: 26
                rightPadding: 7
                text: "· " + (root.bar ? root.bar.repeat.repeatSummary : "")
                hoverEnabled: true
                // Not over the open options, whose own words explain them.
                ToolTip.visible: hovered && !options.visible
                ToolTip.delay: 600
                ToolTip.text: qsTr("When it repeats")
                onClicked: root.bar.repeat.showingRepeatOptions = !root.bar.repeat.showingRepeatOptions
                contentItem: Label {
                    id: phrase

                    text: phraseButton.text
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    color: root.colors.accent
                }
                background: Item {}
            }
        }
    }

    Popover {
        id: options

        objectName: "repeatOptions"
        anchorItem: root.lit ? litGroup : offButton
        preferredEdge: "top"
        padding: 14
        width: 330
        visible: root.bar ? root.bar.repeat.showingRepeatOptions : false
        onClosed: if (root.bar) root.bar.repeat.showingRepeatOptions = false

        contentItem: ColumnLayout {
            spacing: 12

            RepeatOptionsView {
                Layout.fillWidth: true
                host: root.bar ? root.bar.repeat : null
            }
            ThemedPrimaryButton {
                objectName: "repeatArm"
                visible: !root.lit
                Layout.alignment: Qt.AlignRight
                text: qsTr("Turn On")
                onClicked: root.bar.repeat.armRepeat()
            }
        }
    }
}
