import QtQuick
import QtQuick.Controls
import Vantle.Ui

// "Working…" with a small spinner, while the agent works and nothing live shows it.
Row {
    id: indicator

    readonly property int fontSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize

    spacing: 6

    WorkingSpinner {
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: indicator.fontSize
    }
    Label {
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Working…")
        font.pixelSize: indicator.fontSize
        color: Env.colors.secondaryText
    }
}
