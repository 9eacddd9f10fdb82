import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Snippets

// The sheet that asks for each placeholder of a snippet, starting from the values used last time,
// with the command as it will be typed under the fields. Run or Type hands the values on.
SheetChrome {
    id: sheet

    property var snippet: ({})
    readonly property SnippetFillModel fill: SnippetFillModel {
        snippet: sheet.snippet
        onDone: values => sheet.done(values)
    }
    signal done(var values)
    signal dismiss()

    objectName: "snippetFill"
    title: fill.title
    initialFocus: fillFields.count > 0 && fillFields.itemAt(0) ? fillFields.itemAt(0).field : null
    sheetWidth: 440
    minimumHeight: 260
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The form's top inset under the sheet's title.
            Item { Layout.preferredHeight: 2 }

            FormSection {
                // Made once per count of placeholders and read by position: a value typed in
                // changes the fields, and the field being typed into keeps the keyboard.
                Repeater {
                    id: fillFields

                    model: sheet.fill.fields.length

                    FormField {
                        required property int index
                        readonly property var modelData: sheet.fill.fields[index] || ({name: "", value: ""})

                        objectName: "fillField" + index
                        Layout.fillWidth: true
                        label: modelData.name
                        prompt: modelData.name
                        text: modelData.value
                        field.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        onEdited: text => sheet.fill.setValue(modelData.name, text)
                    }
                }
            }

            TextEdit {
                objectName: "fillPreview"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                text: sheet.fill.preview
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font.family: Look.fixedFontFamily
                font.pixelSize: 11
                color: Env.colors.secondaryText
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            Layout.margins: 16
            confirmTitle: sheet.fill.confirmTitle
            // Return types the snippet only once every placeholder has a value.
            confirmIsDefault: sheet.fill.complete
            onCancelled: sheet.dismiss()
            onConfirmed: {
                sheet.fill.confirm()
                sheet.dismiss()
            }
        }
    }
}
