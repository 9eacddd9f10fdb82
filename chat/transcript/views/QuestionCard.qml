import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// A question of the agent. Open: a small form built from the question's schema (choices, check
// boxes, switches, number and text fields, an own answer beside a choice), with Skip and Submit.
// Closed: a header line and the answers that were sent, or the word for how it ended.
Item {
    id: card

    property var item
    property TranscriptContext context
    readonly property alias question: question
    // The card's parts read the environment through the card: an item that reads it holds an
    // environment of its own (and so do the items between it and the card), each told again of
    // every change, such as whether the row's text can be selected as it comes into sight.
    readonly property SceneColors colors: Env.colors
    readonly property real textScale: Env.chatTextScale
    readonly property int calloutSize: Look.scaledFont("callout", textScale).pixelSize
    readonly property int captionSize: Look.scaledFont("caption", textScale).pixelSize

    implicitHeight: question.open ? openCard.implicitHeight : closedColumn.implicitHeight

    QuestionCardState {
        id: question

        item: card.item
        context: card.context
    }

    // The form is made only while the question is open: a long chat holds many answered ones.
    Loader {
        id: openCard

        width: parent.width
        active: question.open
        visible: active
        sourceComponent: Rectangle {
            objectName: "questionOpen"
            implicitHeight: openColumn.implicitHeight + 24
            height: implicitHeight
            radius: 12
            color: card.colors.faded(card.colors.accent, 0.08)
            border.width: 1
            border.color: card.colors.faded(card.colors.accent, 0.4)

            Column {
                id: openColumn

                x: 12
                y: 12
                width: parent.width - 24
                spacing: 12

                SymbolLabel {
                    objectName: "questionHeader"
                    title: qsTr("Question")
                    systemImage: "questionmark.bubble.fill"
                    color: card.colors.accent
                    font.pixelSize: Look.scaledFont("headline", card.textScale).pixelSize
                    font.weight: Font.DemiBold
                }

                TranscriptText {
                    objectName: "questionMessage"
                    width: parent.width
                    visible: question.message.length > 0
                    text: question.message
                    font.pixelSize: Math.round(DisplaySizes.systemFontSize * card.textScale)
                }

                Repeater {
                    model: question.fields

                    delegate: Column {
                        id: fieldBlock

                        required property var modelData
                        required property int index

                        objectName: "field-" + modelData.name
                        width: openColumn.width
                        spacing: 6

                        Row {
                            spacing: 4

                            Label {
                                objectName: "fieldTitle"
                                text: fieldBlock.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: Look.scaledFont("subheadline", card.textScale).pixelSize
                                font.weight: Font.DemiBold
                                color: card.colors.text
                            }

                            Label {
                                objectName: "fieldRequired"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: fieldBlock.modelData.required
                                text: qsTr("Required")
                                font.pixelSize: Look.scaledFont("caption2", card.textScale).pixelSize
                                color: card.colors.secondaryText
                            }
                        }

                        Label {
                            width: parent.width
                            visible: fieldBlock.modelData.detail.length > 0
                            text: fieldBlock.modelData.detail
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: card.captionSize
                            color: card.colors.secondaryText
                        }

                        Repeater {
                            model: fieldBlock.modelData.kind === "single" || fieldBlock.modelData.kind === "multiple"
                                   ? fieldBlock.modelData.choices : []

                            delegate: AbstractButton {
                                id: choice

                                required property var modelData
                                required property int index
                                readonly property bool multiple: fieldBlock.modelData.kind === "multiple"
                                readonly property bool selected: (question.revision, question.isSelected(fieldBlock.index, modelData.value))

                                objectName: "choice-" + modelData.value
                                width: fieldBlock.width
                                padding: 0
                                checkable: false
                                Accessible.role: multiple ? Accessible.CheckBox : Accessible.RadioButton
                                Accessible.checked: selected
                                Accessible.name: modelData.title
                                onClicked: question.press(fieldBlock.index, modelData.value)

                                contentItem: Item {
                                    implicitHeight: choiceTexts.implicitHeight

                                    Symbol {
                                        objectName: "choiceMark"
                                        y: Math.max(0, (card.calloutSize * 1.3 - height) / 2)
                                        name: choice.selected ? (choice.multiple ? "checkmark.square.fill" : "largecircle.fill.circle")
                                                              : (choice.multiple ? "square" : "circle")
                                        size: card.calloutSize + 2
                                        color: choice.selected ? card.colors.accent : card.colors.secondaryText
                                    }

                                    Column {
                                        id: choiceTexts

                                        x: card.calloutSize + 10
                                        width: parent.width - x
                                        spacing: 2

                                        Label {
                                            width: parent.width
                                            text: choice.modelData.title
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            color: card.colors.text
                                        }

                                        Label {
                                            width: parent.width
                                            visible: choice.modelData.detail.length > 0
                                            text: choice.modelData.detail
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            font.pixelSize: card.captionSize
                                            color: card.colors.secondaryText
                                        }
                                    }
                                }
                            }
                        }

                        // Only the control of the field's kind is made, and the own answer
                        // only where the field offers one: a row's objects are what it shows.
                        Loader {
                            width: parent.width
                            active: sourceComponent !== null
                            visible: active
                            sourceComponent: {
                                switch (fieldBlock.modelData.kind) {
                                case "number": return numberControl
                                case "toggle": return toggleControl
                                case "text": return textControl
                                }
                                return null
                            }
                        }

                        Loader {
                            width: parent.width
                            active: fieldBlock.modelData.other !== null && fieldBlock.modelData.other !== undefined
                            visible: active
                            sourceComponent: AnswerField {
                                objectName: "otherField"
                                question: card.question
                                title: fieldBlock.modelData.other.title
                                key: fieldBlock.modelData.other.name
                                placeholder: fieldBlock.modelData.other.placeholder
                            }
                        }

                        Component {
                            id: numberControl

                            Item {
                                implicitHeight: numberField.implicitHeight

                                TextField {
                                    id: numberField

                                    objectName: "numberField"
                                    width: Math.min(240, parent.width)
                                    placeholderText: qsTr("Number")
                                    selectByMouse: true
                                    Component.onCompleted: text = question.numberText(fieldBlock.index)
                                    onTextEdited: question.editNumber(fieldBlock.index, text)

                                    Connections {
                                        target: question

                                        function onHandedOn() { numberField.text = question.numberText(fieldBlock.index) }
                                    }
                                }
                            }
                        }

                        Component {
                            id: toggleControl

                            Item {
                                implicitHeight: toggleField.implicitHeight

                                ThemedSwitch {
                                    id: toggleField

                                    objectName: "toggleField"
                                    checked: (question.revision, question.isOn(fieldBlock.index))
                                    Accessible.name: fieldBlock.modelData.title
                                    onToggled: question.setOn(fieldBlock.index, checked)

                                    // (A click sets the switch, in place of the binding.)
                                    Connections {
                                        target: question

                                        function onHandedOn() {
                                            toggleField.checked = Qt.binding(() => (question.revision, question.isOn(fieldBlock.index)))
                                        }
                                    }
                                }
                            }
                        }

                        Component {
                            id: textControl

                            AnswerField {
                                objectName: "textField"
                                question: card.question
                                key: fieldBlock.modelData.name
                                placeholder: qsTr("Your answer")
                            }
                        }
                    }
                }

                Row {
                    objectName: "questionButtons"
                    anchors.right: parent.right
                    spacing: 8
                    enabled: !question.sending

                    Button {
                        objectName: "skipButton"
                        text: qsTr("Skip")
                        onClicked: question.skip()
                    }

                    ThemedPrimaryButton {
                        objectName: "submitButton"
                        text: qsTr("Submit")
                        isDefault: false
                        enabled: question.canSubmit
                        onClicked: question.submit()

                        Shortcut {
                            sequences: ["Ctrl+Return", "Ctrl+Enter"]
                            enabled: question.open && question.canSubmit && !question.sending
                            onActivated: question.submit()
                        }
                    }
                }
            }
        }
    }

    Column {
        id: closedColumn

        objectName: "questionClosed"
        visible: !question.open
        width: parent.width
        spacing: 6

        Item {
            width: parent.width
            implicitHeight: closedHeader.implicitHeight

            Symbol {
                id: closedSymbol

                objectName: "closedSymbol"
                anchors.verticalCenter: parent.verticalCenter
                name: question.accepted ? "checkmark.bubble" : "xmark.bubble"
                size: card.calloutSize + 2
                color: question.accepted ? card.colors.green : card.colors.secondaryText
            }

            Label {
                id: closedHeader

                objectName: "closedHeader"
                x: closedSymbol.width + 8
                width: parent.width - x
                text: question.closedHeader
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: card.calloutSize
                color: card.colors.secondaryText
            }
        }

        Repeater {
            model: question.closedLines

            delegate: Label {
                required property var modelData
                required property int index

                objectName: "closedLine" + index
                x: 26
                width: closedColumn.width - 26
                text: modelData.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: card.calloutSize
                color: card.colors.text
                Accessible.name: modelData.accessibility
            }
        }

        Label {
            objectName: "closedNote"
            x: 26
            visible: question.closedNote.length > 0
            text: question.closedNote
            textFormat: Text.PlainText
            font.pixelSize: card.captionSize
            color: card.colors.secondaryText
        }
    }
}
