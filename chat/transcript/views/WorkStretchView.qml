import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// Consecutive agent work folded into one row: a clickable header line that summarises the work,
// or says what the agent does right now, and that opens to list every step. While folded it still
// shows the pictures the steps made. Whether it is open is the caller's (`expanded`, written back
// through toggled), so that it stays open while the stretch grows and its row is rebuilt.
Column {
    id: view

    // A WorkStretch.
    property var stretch
    property bool live: false
    property bool expanded: false
    property TranscriptContext context
    readonly property alias stretchData: stretchData
    // The parts read the environment through the view, so that they hold no environments of
    // their own (each told again of every change as the row comes into and goes out of sight).
    readonly property SceneColors colors: Env.colors
    readonly property int fontSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
    readonly property int captionSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize

    signal toggled(bool expanded)

    spacing: 10

    WorkStretchData {
        id: stretchData

        stretch: view.stretch
        live: view.live
    }

    AbstractButton {
        id: header

        objectName: "stretchHeader"
        width: view.width
        padding: 0
        topPadding: 2
        bottomPadding: 2
        implicitHeight: headerText.implicitHeight + 4
        Accessible.description: stretchData.hint(view.expanded)
        onClicked: view.toggled(!view.expanded)

        contentItem: Item {
            // Made only while the stretch is at work: most stretches of a chat are done.
            Loader {
                id: spinner

                active: view.live
                visible: active
                width: active ? implicitWidth : 0
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: WorkingSpinner {
                    objectName: "stretchSpinner"
                    font.pixelSize: view.fontSize
                }
            }

            Label {
                id: headerText

                objectName: "stretchHeaderText"
                x: spinner.visible ? spinner.width + 6 : 0
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, parent.width - x - (duration.visible ? duration.width + 6 : 0) - chevron.width - 10))
                text: stretchData.headerText
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: view.fontSize
                color: view.colors.secondaryText
            }

            Label {
                id: failureTail

                objectName: "stretchFailures"
                x: headerText.x + headerText.width
                anchors.verticalCenter: parent.verticalCenter
                visible: stretchData.failureTail.length > 0
                text: stretchData.failureTail
                textFormat: Text.PlainText
                font.pixelSize: view.fontSize
                color: view.colors.red
            }

            Label {
                id: duration

                objectName: "stretchDuration"
                x: (failureTail.visible ? failureTail.x + failureTail.width : headerText.x + headerText.width) + 6
                anchors.verticalCenter: parent.verticalCenter
                visible: !view.live && stretchData.duration.length > 0
                text: stretchData.duration
                font.pixelSize: view.fontSize
                color: view.colors.tertiaryText
            }

            Symbol {
                id: chevron

                objectName: "stretchChevron"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.right"
                size: view.captionSize
                color: view.colors.tertiaryText
                rotation: view.expanded ? 90 : 0

                Behavior on rotation {
                    NumberAnimation { duration: Look.disclosureMilliseconds; easing.type: Easing.OutCubic }
                }
            }
        }
    }

    // The pictures and the steps are made only while they show: most stretches of a chat are
    // folded, and most made no pictures.
    Loader {
        width: view.width
        active: !view.expanded && stretchData.images.length > 0
        visible: active
        sourceComponent: ChatImagesView {
            objectName: "stretchImages"
            pictures: stretchData.images
            context: view.context
        }
    }

    Loader {
        width: view.width
        active: view.expanded
        visible: active
        sourceComponent: Item {
            id: steps

            objectName: "stretchSteps"
            implicitHeight: stepColumn.implicitHeight

            Rectangle {
                width: 2
                height: parent.height
                radius: 1
                color: view.colors.quaternaryText
            }

            Column {
                id: stepColumn

                x: 12
                width: parent.width - 12
                spacing: 10

                Repeater {
                    model: stretchData.steps

                    delegate: Item {
                        id: step

                        required property var item
                        required property string rowId

                        objectName: "find-step-" + rowId
                        width: stepColumn.width
                        implicitHeight: stepView.implicitHeight

                        TranscriptItemView {
                            id: stepView

                            width: parent.width
                            item: step.item
                            context: view.context
                        }
                    }
                }
            }
        }
    }
}
