import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// A standing notice: its symbol in the notice's colour beside its title and, under it, its
// detail in caption size, selectable.
RowLayout {
    id: row

    property string title
    property string detail
    property string systemImage
    property color tint

    Layout.fillWidth: true
    spacing: 8

    Symbol {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 2
        name: row.systemImage
        size: 14
        color: row.tint
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        Label {
            objectName: "noticeTitle"
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        TextEdit {
            objectName: "noticeDetail"
            Layout.fillWidth: true
            text: row.detail
            textFormat: Text.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 11
            color: Env.colors.secondaryText
        }
    }
}
