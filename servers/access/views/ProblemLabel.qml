import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess

// A failure shown in place: the warning symbol and the sentence, in orange (`warning`) or red.
RowLayout {
    id: problem

    property string text
    property bool warning: true
    property string systemImage: "exclamationmark.triangle.fill"
    readonly property color tint: warning ? "#e8890c" : Look.destructiveColor

    Layout.fillWidth: true
    spacing: 6
    visible: text.length > 0

    Symbol {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 1
        name: problem.systemImage
        size: 14
        color: problem.tint
    }

    Label {
        objectName: "problemText"
        Layout.fillWidth: true
        text: problem.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: problem.tint
    }
}
