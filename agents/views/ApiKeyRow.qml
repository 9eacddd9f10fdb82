import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// One key on one line: its name over its masked last four characters, and a caption ("Default",
// or a note) at the trailing end.
RowLayout {
    id: row

    property string label
    property string masked
    property string caption

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        Label {
            objectName: "keyLabel"
            Layout.fillWidth: true
            text: row.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }
        Label {
            objectName: "keyMasked"
            text: row.masked
            textFormat: Text.PlainText
            font.family: Look.fixedFontFamily
            font.pixelSize: 11
            color: Env.colors.secondaryText
        }
    }
    Label {
        objectName: "keyCaption"
        visible: row.caption.length > 0
        text: row.caption
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Env.colors.secondaryText
    }
}
