import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window

// The About panel and the update-check alerts the menu commands of a window ask for.
Item {
    id: dialogs

    required property MenuBarModel commands

    anchors.fill: parent

    Connections {
        target: dialogs.commands

        function onAboutRequested(channel, details) {
            about.channel = channel
            about.details = details
            about.open()
        }

        function onAlertRequested(message, informativeText) {
            alert.title = message
            alert.text = informativeText
            alert.open()
        }
    }

    AppDialog {
        id: about

        property string channel
        property string details

        objectName: "aboutPanel"
        returnAccepts: true
        title: qsTr("About %1").arg(Qt.application.name || "Vantle")
        standardButtons: Dialog.Ok

        Column {
            spacing: 4

            Label {
                objectName: "version"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Version %1").arg(Qt.application.version)
            }

            Label {
                objectName: "channel"
                anchors.horizontalCenter: parent.horizontalCenter
                text: about.channel
                font.pixelSize: 11
            }

            Label {
                objectName: "details"
                anchors.horizontalCenter: parent.horizontalCenter
                text: about.details
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Env.colors.secondaryText
            }
        }
    }

    AppDialog {
        id: alert

        property string text

        objectName: "updateAlert"
        returnAccepts: true
        standardButtons: Dialog.Ok

        Label {
            width: 320
            text: alert.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
