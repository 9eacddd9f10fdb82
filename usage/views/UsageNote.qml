import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// A one-line note with a symbol before it, in the secondary colour.
RowLayout {
    id: root

    property string text
    property string systemImage

    spacing: 6

    Symbol {
        name: root.systemImage
        size: 13
        color: Env.colors.secondaryText
        Layout.preferredWidth: 14
        Layout.preferredHeight: 14
    }

    Label {
        Layout.fillWidth: true
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Env.colors.secondaryText
    }
}
