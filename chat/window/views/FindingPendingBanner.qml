import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A floating note while an approval or question that waits for the user is being loaded.
Rectangle {
    id: banner

    property bool question: false

    implicitWidth: row.implicitWidth + 28
    implicitHeight: row.implicitHeight + 16
    radius: height / 2
    color: Env.colors.card
    border.width: 0.5
    border.color: Qt.rgba(Env.colors.secondaryText.r, Env.colors.secondaryText.g, Env.colors.secondaryText.b, 0.25)
    Accessible.role: Accessible.StaticText
    Accessible.name: question ? qsTr("Question for you, loading it") : qsTr("Needs your approval, loading it")

    Row {
        id: row

        anchors.centerIn: parent
        spacing: 8

        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: banner.question ? "questionmark.bubble.fill" : "hand.raised.fill"
            size: 14
            color: Env.colors.orange
        }
        Label {
            objectName: "bannerText"
            anchors.verticalCenter: parent.verticalCenter
            text: banner.question ? qsTr("Question for you") : qsTr("Needs your approval")
            font.pixelSize: Look.scaledFont("callout", 1).pixelSize
            font.weight: Font.Medium
        }
        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            running: banner.visible
        }
    }
}
