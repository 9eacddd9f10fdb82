import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The small lettered badge of an agent or a provider.
Item {
    id: badge

    property string letters
    property real size: 15
    property color color: Env.colors.secondaryText

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        anchors.margins: 0.4
        radius: badge.size * 0.28
        color: "transparent"
        border.width: 0.8
        border.color: Env.colors.secondaryText
    }
    Label {
        anchors.centerIn: parent
        text: badge.letters
        textFormat: Text.PlainText
        color: badge.color
        font.pixelSize: badge.size * (badge.letters.length < 2 ? 0.56 : 0.46)
        font.weight: Font.DemiBold
    }
}
