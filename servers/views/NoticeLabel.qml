import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers

// A sentence with a symbol before it, wrapping onto as many lines as it needs, in one colour.
RowLayout {
    id: notice

    property string title
    property string systemImage
    property color color: Env.colors.text

    spacing: 8

    Symbol {
        objectName: "symbol"
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 1
        name: notice.systemImage
        size: 14
        color: notice.color
    }

    Label {
        objectName: "text"
        Layout.fillWidth: true
        text: notice.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: notice.color
    }
}
