import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerSetup

// The outcome of one set-up step: a symbol in the colour of its status, the step's title (or the
// result's id), the message, and any detail; the commands an administrator must run come
// monospaced with a button that copies them. `result` is a row of the sheet's model.
RowLayout {
    id: row

    required property var result

    function tint(name) {
        if (name === "green")
            return Env.colors.green
        if (name === "orange")
            return Env.colors.orange
        if (name === "red")
            return Env.colors.red
        return Env.colors.secondaryText
    }

    objectName: "setupResultRow"
    Layout.fillWidth: true
    spacing: 8

    Symbol {
        objectName: "resultSymbol"
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 1
        name: row.result.symbol
        size: 15
        color: row.tint(row.result.tint)
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        Label {
            objectName: "resultTitle"
            Layout.fillWidth: true
            text: row.result.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        TextEdit {
            objectName: "resultMessage"
            Layout.fillWidth: true
            visible: text.length > 0
            text: row.result.message
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 11
            color: Env.colors.secondaryText
            selectionColor: Env.colors.highlight
            selectedTextColor: Env.colors.highlightedText
        }
        TextEdit {
            objectName: "resultDetail"
            Layout.fillWidth: true
            visible: text.length > 0
            text: row.result.detail
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 11
            font.family: row.result.status === "needs_admin" ? Look.fixedFontFamily : Qt.application.font.family
            color: Env.colors.secondaryText
            selectionColor: Env.colors.highlight
            selectedTextColor: Env.colors.highlightedText
        }
        CopyButton {
            objectName: "copyForAdministrator"
            visible: row.result.status === "needs_admin" && row.result.detail.length > 0
            title: qsTr("Copy for an Administrator")
            text: row.result.detail
        }
    }
}
