import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Composer

// The composer's text field: grows with its text up to eight lines, then scrolls. Return sends,
// Shift-Return breaks the line; Up, Down, Tab and Escape go to the composer first; a paste of
// images or files goes to the composer as attachments. Its text, placeholder and line height
// follow the chat text size.
ChatTextSizing {
    id: field

    property QtObject bar
    readonly property alias textArea: area
    readonly property real lineHeight: fontMetrics.lineSpacing

    // Focus given to the field (a click on its edge, a focus chain) goes on to its text.
    onActiveFocusChanged: if (activeFocus) area.forceActiveFocus()

    FontMetrics {
        id: fontMetrics

        font: area.font
    }

    contentItem: ScrollView {
        implicitHeight: Math.max(30, Math.min(area.implicitHeight, field.lineHeight * 8 + area.topPadding + area.bottomPadding))
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        TextArea {
            id: area

            objectName: "composerText"
            placeholderText: field.bar ? field.bar.placeholder : ""
            placeholderTextColor: Qt.rgba(Env.colors.secondaryText.r, Env.colors.secondaryText.g, Env.colors.secondaryText.b, 0.6)
            color: Env.colors.text
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            topPadding: 6
            bottomPadding: 6
            leftPadding: 2
            rightPadding: 2
            background: null
            Accessible.name: placeholderText

            onTextChanged: {
                if (field.bar && text !== field.bar.text) {
                    field.bar.editText(text)
                    // The composer may have taken a long insertion out.
                    if (text !== field.bar.text)
                        text = field.bar.text
                }
            }
            Component.onCompleted: if (field.bar) text = field.bar.text
            onActiveFocusChanged: if (field.bar) field.bar.fieldFocused = activeFocus

            Connections {
                target: field.bar
                function onFieldFocusedChanged() {
                    if (field.bar.fieldFocused && !area.activeFocus)
                        area.forceActiveFocus()
                }
                function onShownChanged() {
                    if (area.text !== field.bar.text) {
                        area.text = field.bar.text
                        area.cursorPosition = area.length
                    }
                }
            }

            Keys.onPressed: function(event) {
                if (!field.bar)
                    return
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    if (event.modifiers & Qt.ShiftModifier)
                        return
                    event.accepted = true
                    field.bar.send(false)
                } else if (event.key === Qt.Key_Up) {
                    event.accepted = field.bar.handleKeyCode(0)
                } else if (event.key === Qt.Key_Down) {
                    event.accepted = field.bar.handleKeyCode(1)
                } else if (event.key === Qt.Key_Tab) {
                    event.accepted = field.bar.handleKeyCode(2)
                } else if (event.key === Qt.Key_Escape) {
                    field.bar.handleKeyCode(3)
                    event.accepted = true
                } else if (event.matches(StandardKey.Paste)) {
                    event.accepted = ComposerIntake.paste(field.bar)
                }
            }
        }
    }
}
