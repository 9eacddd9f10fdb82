import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A segmented picker tinted with the theme's control colour. `model` holds the choices as
// objects {value, text}; choosing one emits activated(value).
Row {
    id: segments

    property var model: []
    property var currentValue
    // When set, every segment takes this width (a row that must fit a given width); else each
    // takes its own.
    property real segmentWidth: 0
    signal activated(var value)

    spacing: 0

    Repeater {
        model: segments.model

        delegate: Button {
            id: segment

            required property var modelData
            required property int index

            objectName: "segment" + index
            width: segments.segmentWidth > 0 ? segments.segmentWidth : implicitWidth
            leftPadding: segments.segmentWidth > 0 ? 2 : undefined
            rightPadding: segments.segmentWidth > 0 ? 2 : undefined
            readonly property bool selected: modelData.value === segments.currentValue

            onClicked: segments.activated(modelData.value)

            background: Rectangle {
                implicitWidth: 60
                implicitHeight: 24
                radius: 4
                color: segment.selected ? Env.colors.control : segment.palette.button
                border.color: segment.selected ? Env.colors.control : segment.palette.mid
            }

            contentItem: Label {
                text: segment.modelData.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                color: segment.selected ? Env.colors.onAccent : segment.palette.buttonText
                font: segment.font
            }
        }
    }
}
