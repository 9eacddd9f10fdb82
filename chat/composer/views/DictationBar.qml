import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Composer

// While a dictation records or transcribes, the composer shows this bar in place of its text row:
// the live waveform (or "Transcribing…"), the elapsed time, a discard button and the Done button
// (a spinner while transcribing). Escape discards, Return finishes. The slots carry the names
// "waveform", "transcribing", "discard" and "done".
Item {
    id: bar

    property Dictation dictation
    // Discards the dictation.
    signal cancel()
    // Stops recording and transcribes.
    signal finish()

    implicitWidth: 240
    implicitHeight: Math.max(30, row.implicitHeight)

    DictationBarState {
        id: state_

        dictation: bar.dictation
    }

    RowLayout {
        id: row

        anchors.fill: parent
        spacing: 8

        // The waveform slot: the waveform keeps its place while the label shows over it.
        Item {
            objectName: "waveformSlot"
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter

            DictationWaveform {
                id: waveform

                objectName: "waveform"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: 26
                levels: bar.dictation ? bar.dictation.levels : []
                lastSampleAt: bar.dictation ? bar.dictation.lastSampleAt : 0
                moving: state_.moving
                barWidth: 3
                spacing: 3
                color: Env.colors.accent
                opacity: state_.transcribing ? 0 : 1
                Accessible.role: Accessible.Animation
                Accessible.name: waveform.label

                Behavior on opacity {
                    NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
                }
            }

            ShimmerText {
                objectName: "transcribing"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: implicitWidth
                height: implicitHeight
                text: state_.transcribingText
                reduceMotion: Env.reduceMotion
                color: Env.colors.text
                secondaryColor: Env.colors.secondaryText
                font.pixelSize: 12
                font.weight: Font.Medium
                opacity: state_.transcribing ? 1 : 0
                visible: state_.transcribing || opacity > 0

                Behavior on opacity {
                    NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
                }
            }
        }

        Label {
            objectName: "elapsed"
            visible: state_.showsElapsed
            Layout.preferredHeight: 30
            verticalAlignment: Text.AlignVCenter
            text: state_.elapsedText
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: state_.atLimit ? (Env.dark ? "#ff9f0a" : "#ff9500") : Env.colors.secondaryText
        }

        AbstractButton {
            objectName: "discard"
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            focusPolicy: Qt.NoFocus
            Accessible.name: state_.discardTitle
            ToolTip.text: state_.discardTitle
            ToolTip.visible: hovered
            ToolTip.delay: 800
            onClicked: bar.cancel()

            background: Item {}
            contentItem: Item {
                Symbol {
                    anchors.centerIn: parent
                    name: "xmark"
                    size: 13
                    color: Env.colors.secondaryText
                }
            }
        }

        Item {
            objectName: "done"
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30

            BusyIndicator {
                objectName: "spinner"
                anchors.centerIn: parent
                width: 20
                height: 20
                visible: state_.transcribing
                running: visible
            }

            RoundIconButton {
                objectName: "doneButton"
                anchors.centerIn: parent
                visible: !state_.transcribing
                title: state_.doneTitle
                systemImage: "checkmark"
                onClicked: bar.finish()
            }
        }
    }

    Shortcut {
        sequences: ["Escape"]
        enabled: bar.visible
        onActivated: bar.cancel()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: bar.visible && !state_.transcribing
        onActivated: bar.finish()
    }
}
