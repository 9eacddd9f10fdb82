import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A title with a symbol before it. The title is shown as it is given.
Row {
    id: label

    property string title
    property string systemImage
    property color color: palette.windowText
    property real symbolSize: 14
    property font font

    spacing: 6

    Symbol {
        objectName: "symbol"
        anchors.verticalCenter: parent.verticalCenter
        name: label.systemImage
        size: label.symbolSize
        color: label.color
        visible: label.systemImage.length > 0
    }

    Label {
        objectName: "title"
        anchors.verticalCenter: parent.verticalCenter
        text: label.title
        textFormat: Text.PlainText
        color: label.color
        font: label.font
    }
}
