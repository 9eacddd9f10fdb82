import QtQuick
import QtQuick.Controls
import Vantle.Ui

// One daemon-side schedule in a list: its name and, under it, how its last run failed (in red),
// what it does next, or that it is paused; a clock while active, a pause mark while paused.
Row {
    id: scheduleRow

    property string name
    // "clock.arrow.circlepath" while active, "pause.circle" while paused.
    property string symbol
    property string subtitle
    property bool failed: false
    property bool enabled: true
    property real rowScale: 1

    spacing: 8

    Symbol {
        objectName: "scheduleSymbol"
        anchors.verticalCenter: parent.verticalCenter
        name: scheduleRow.symbol
        size: 14 * scheduleRow.rowScale
        color: scheduleRow.enabled ? Env.colors.accent : Env.colors.secondaryText
    }

    Column {
        spacing: 2

        Label {
            objectName: "scheduleName"
            text: scheduleRow.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Env.colors.text
            font.pixelSize: Look.scaledFont("body", scheduleRow.rowScale).pixelSize
        }

        Label {
            objectName: "scheduleSubtitle"
            text: scheduleRow.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: scheduleRow.failed ? Env.colors.red : Env.colors.secondaryText
            font.pixelSize: Look.scaledFont("caption", scheduleRow.rowScale).pixelSize
        }
    }
}
