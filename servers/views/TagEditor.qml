import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers

// Edits a list of tags: the chips with remove buttons, a field that turns typed text into tags on
// Return, on a comma and when it loses focus, and suggestions to add with one click. The tags are
// the caller's: every change is handed back through tagsEdited.
Column {
    id: editor

    property var tags: []
    property string typed
    property var suggestions: []
    readonly property var visibleSuggestions: TagRules.visibleSuggestions(suggestions, tags, typed)
    signal tagsEdited(var tags)

    spacing: 6

    function apply(result) {
        const changed = JSON.stringify(result.tags) !== JSON.stringify(editor.tags)
        editor.typed = result.typed
        if (changed)
            editor.tagsEdited(result.tags)
    }

    function commitTyped() {
        apply(TagRules.commitTyped(editor.tags, editor.typed))
    }

    FlowLayout {
        objectName: "chips"
        width: parent.width
        spacing: 6
        visible: editor.tags.length > 0

        Repeater {
            model: editor.tags

            delegate: TagChip {
                required property string modelData

                tag: modelData
                removable: true
                onRemove: editor.tagsEdited(TagRules.removeTag(editor.tags, modelData))

                TapHandler {
                    onTapped: field.forceActiveFocus()
                }
            }
        }
    }

    TextField {
        id: field

        objectName: "field"
        width: parent.width
        text: editor.typed
        placeholderText: editor.tags.length === 0 ? qsTr("Add a tag, such as production") : qsTr("Add a tag")
        inputMethodHints: Qt.ImhNoPredictiveText
        selectByMouse: true
        onTextEdited: {
            editor.typed = text
            if (text.indexOf(",") >= 0)
                editor.apply(TagRules.splitAtComma(editor.tags, text))
        }
        onAccepted: editor.commitTyped()
        onActiveFocusChanged: if (!activeFocus) editor.commitTyped()
    }

    FlowLayout {
        objectName: "suggestions"
        width: parent.width
        spacing: 6
        visible: editor.visibleSuggestions.length > 0

        Repeater {
            model: editor.visibleSuggestions

            delegate: AbstractButton {
                id: suggestion

                required property string modelData

                objectName: "suggestion"
                leftPadding: 7
                rightPadding: 7
                topPadding: 2
                bottomPadding: 2
                Accessible.name: modelData
                onClicked: {
                    editor.typed = ""
                    editor.tagsEdited(TagRules.addSuggestion(editor.tags, modelData))
                }

                contentItem: SymbolLabel {
                    title: suggestion.modelData
                    systemImage: "plus"
                    symbolSize: 9
                    spacing: 3
                    color: Env.colors.secondaryText
                    font.pixelSize: 11
                }

                background: Rectangle {
                    radius: height / 2
                    color: "transparent"
                    border.width: 0.5
                    border.color: Qt.rgba(Env.colors.secondaryText.r, Env.colors.secondaryText.g,
                                          Env.colors.secondaryText.b, 0.35)
                }
            }
        }
    }
}
