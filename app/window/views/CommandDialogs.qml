import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window

// The About panel and the update-check alerts the menu commands of a window ask for, each made the
// first time it is asked for.
Item {
    id: dialogs

    required property MenuBarModel commands

    anchors.fill: parent

    Connections {
        target: dialogs.commands

        function onAboutRequested(channel, details) {
            about.active = true
            about.item.channel = channel
            about.item.details = details
            about.item.open()
        }

        function onAlertRequested(message, informativeText) {
            alert.active = true
            alert.item.title = message
            alert.item.text = informativeText
            alert.item.open()
        }
    }

    Loader {
        id: about

        active: false

        sourceComponent: AppDialog {
            id: aboutPanel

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
                    text: aboutPanel.channel
                    font.pixelSize: 11
                }

                Label {
                    objectName: "details"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: aboutPanel.details
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Env.colors.secondaryText
                }
            }
        }
    }

    Loader {
        id: alert

        active: false

        sourceComponent: AppDialog {
            id: updateAlert

            property string text

            objectName: "updateAlert"
            returnAccepts: true
            standardButtons: Dialog.Ok

            Label {
                width: 320
                text: updateAlert.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
        }
    }
}
