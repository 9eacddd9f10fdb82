import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A title with a symbol before it. The title is shown as it is given; with `wraps`, it wraps
// within the width the label is given instead of running past it.
Row {
    id: label

    property string title
    property string systemImage
    property color color: palette.windowText
    property real symbolSize: 14
    property font font
    property bool wraps: false

    spacing: 6

    Symbol {
        id: symbol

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
        width: label.wraps ? Math.max(0, label.width - (symbol.visible ? symbol.width + label.spacing : 0))
                           : implicitWidth
        text: label.title
        textFormat: Text.PlainText
        wrapMode: label.wraps ? Text.Wrap : Text.NoWrap
        color: label.color
        font: label.font
    }
}
