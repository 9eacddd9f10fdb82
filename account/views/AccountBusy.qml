import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// What lies over a sheet's form while its account call runs: a spinner and the busy text.
Rectangle {
    id: busy

    property string text

    objectName: "busy"
    anchors.fill: parent
    color: Qt.rgba(Env.colors.canvas.r, Env.colors.canvas.g, Env.colors.canvas.b, 0.6)
    // Clicks and keys stay off the disabled form.
    MouseArea {
        anchors.fill: parent
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 8

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: busy.visible
        }
        Label {
            objectName: "busyText"
            Layout.alignment: Qt.AlignHCenter
            text: busy.text
            textFormat: Text.PlainText
        }
    }
}
