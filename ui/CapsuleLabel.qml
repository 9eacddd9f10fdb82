import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The label of a small action beside transcript content: a symbol and a short title on one line,
// exactly 28 points high. Inside a container that sets Env.capsuleIconsOnly the title is left
// out; assistive technology still reads it. A long title is truncated by the width available.
// The label sets no colour of its own: it draws in `color`, the caller's.
Item {
    id: label

    property string title
    property string systemImage
    property color color: Env.colors.text
    readonly property bool iconsOnly: Env.capsuleIconsOnly
    readonly property real iconWidth: Math.max(18, symbol.implicitWidth)

    implicitHeight: 28
    implicitWidth: 20 + iconWidth + (iconsOnly ? 0 : 6 + titleText.implicitWidth)

    Accessible.role: Accessible.StaticText
    Accessible.name: title

    Item {
        id: iconBox

        x: 10
        width: label.iconWidth
        height: parent.height

        Symbol {
            id: symbol

            objectName: "capsuleSymbol"
            anchors.centerIn: parent
            name: label.systemImage
            size: 16
            color: label.color
        }
    }

    Label {
        id: titleText

        objectName: "capsuleTitle"
        x: iconBox.x + iconBox.width + 6
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(implicitWidth, label.width - x - 10))
        visible: !label.iconsOnly
        text: label.title
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.Medium
        color: label.color
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.ignored: true
    }
}
