import QtQuick
import QtQuick.Controls
import Vantle.Ui

// What an empty area shows: a large symbol, a title and a description, centred.
Column {
    id: unavailable

    property string title
    property string systemImage
    property string description
    // The description wraps at this width (give it the room there is where that is narrower).
    property real maximumTextWidth: 360

    spacing: 8

    Symbol {
        objectName: "symbol"
        anchors.horizontalCenter: parent.horizontalCenter
        name: unavailable.systemImage
        size: 40
        color: Env.colors.secondaryText
        visible: unavailable.systemImage.length > 0
    }

    Label {
        objectName: "title"
        anchors.horizontalCenter: parent.horizontalCenter
        text: unavailable.title
        textFormat: Text.PlainText
        font.pixelSize: 17
        font.bold: true
        color: Env.colors.text
    }

    Label {
        objectName: "description"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, unavailable.maximumTextWidth)
        text: unavailable.description
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Env.colors.secondaryText
        visible: unavailable.description.length > 0
    }
}
