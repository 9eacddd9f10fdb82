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
    sheetWidth: 440
    minimumHeight: 260
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true

            FormSection {
                Repeater {
                    model: sheet.fill.fields

                    FormField {
                        required property var modelData
                        required property int index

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
            onCancelled: sheet.dismiss()
            onConfirmed: {
                sheet.fill.confirm()
                sheet.dismiss()
            }
        }
    }
}
