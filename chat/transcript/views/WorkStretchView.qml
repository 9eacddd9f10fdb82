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

        readonly property int fontSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize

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
                    font.pixelSize: header.fontSize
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
                font.pixelSize: header.fontSize
                color: Env.colors.secondaryText
            }

            Label {
                id: failureTail

                objectName: "stretchFailures"
                x: headerText.x + headerText.width
                anchors.verticalCenter: parent.verticalCenter
                visible: stretchData.failureTail.length > 0
                text: stretchData.failureTail
                textFormat: Text.PlainText
                font.pixelSize: header.fontSize
                color: Env.colors.red
            }

            Label {
                id: duration

                objectName: "stretchDuration"
                x: (failureTail.visible ? failureTail.x + failureTail.width : headerText.x + headerText.width) + 6
                anchors.verticalCenter: parent.verticalCenter
                visible: !view.live && stretchData.duration.length > 0
                text: stretchData.duration
                font.pixelSize: header.fontSize
                color: Env.colors.tertiaryText
            }

            Symbol {
                id: chevron

                objectName: "stretchChevron"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.right"
                size: Look.scaledFont("caption", Env.chatTextScale).pixelSize
                color: Env.colors.tertiaryText
                rotation: view.expanded ? 90 : 0

                Behavior on rotation {
                    NumberAnimation { duration: Look.disclosureMilliseconds; easing.type: Easing.OutCubic }
                }
            }
        }
    }

    ChatImagesView {
        objectName: "stretchImages"
        width: view.width
        visible: !view.expanded && stretchData.images.length > 0
        pictures: stretchData.images
        context: view.context
    }

    Item {
        id: steps

        objectName: "stretchSteps"
        visible: view.expanded
        width: view.width
        implicitHeight: visible ? stepColumn.implicitHeight : 0
        height: implicitHeight

        Rectangle {
            width: 2
            height: parent.height
            radius: 1
            color: Env.colors.quaternaryText
        }

        Column {
            id: stepColumn

            x: 12
            width: parent.width - 12
            spacing: 10

            Repeater {
                model: view.expanded ? stretchData.steps : null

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
