import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// A sentence with a symbol before it, wrapped to the width it is given, in one colour.
RowLayout {
    id: note

    property string text
    property string systemImage: "exclamationmark.triangle.fill"
    property color color: Env.colors.orange

    Layout.fillWidth: true
    spacing: 6

    Symbol {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 1
        name: note.systemImage
        size: 14
        color: note.color
    }
    Label {
        Layout.fillWidth: true
        text: note.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: note.color
    }
}
