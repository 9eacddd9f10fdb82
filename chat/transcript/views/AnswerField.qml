import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// A free-text answer of a question card, with an optional title above it: it grows from one to
// five lines and stores every edit unchanged under its key.
Column {
    id: field

    property QuestionCardState question
    property string key
    property string title
    property string placeholder

    spacing: 4

    Label {
        visible: field.title.length > 0
        text: field.title
        textFormat: Text.PlainText
        font.pixelSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
        font.weight: Font.DemiBold
        color: Env.colors.secondaryText
    }

    ScrollView {
        width: field.width
        height: Math.min(area.implicitHeight, area.lineHeight * 5 + area.topPadding + area.bottomPadding)

        TextArea {
            id: area

            objectName: "answerArea"
            readonly property real lineHeight: Math.ceil(metrics.lineSpacing)
            property bool loaded: false

            placeholderText: field.placeholder
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            textFormat: TextEdit.PlainText
            Component.onCompleted: {
                if (field.question && field.key.length > 0)
                    text = field.question.text(field.key)
                loaded = true
            }
            onTextChanged: if (loaded && field.question && field.key.length > 0) field.question.editText(field.key, text)

            // Handed another question, the field shows that question's answer.
            Connections {
                target: field.question

                function onHandedOn() {
                    area.loaded = false
                    area.text = field.key.length > 0 ? field.question.text(field.key) : ""
                    area.loaded = true
                }
            }

            FontMetrics {
                id: metrics

                font: area.font
            }
        }
    }
}
