import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A segmented picker tinted with the theme's control colour. `model` holds the choices as
// objects {value, text}; choosing one emits activated(value).
Row {
    id: segments

    property var model: []
    property var currentValue
    signal activated(var value)

    spacing: 0

    Repeater {
        model: segments.model

        delegate: Button {
            id: segment

            required property var modelData
            required property int index

            objectName: "segment" + index
            highlighted: modelData.value === segments.currentValue
            palette.highlight: Env.colors.control
            palette.highlightedText: Env.colors.onAccent
            onClicked: segments.activated(modelData.value)

            contentItem: Label {
                text: segment.modelData.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: segment.highlighted ? segment.palette.highlightedText : segment.palette.buttonText
                font: segment.font
            }
        }
    }
}
