import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Window

// This device's settings as far as the windows offer them: the look (following the desktop, or
// always light or dark), muting notifications, and the app's version with "Check for Updates".
ThemedForm {
    id: page

    objectName: "devicePage"

    Item {
        implicitHeight: 4
    }

    FormSection {
        header: qsTr("Appearance")

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Label {
                text: qsTr("Look")
                textFormat: Text.PlainText
            }

            Item {
                Layout.fillWidth: true
            }

            ThemedSegments {
                objectName: "appearance"
                model: Theme.appearances
                currentValue: Theme.appearance
                onActivated: value => Theme.appearance = value
            }
        }
    }

    FormSection {
        header: qsTr("Notifications")

        MuteRow {
            Layout.fillWidth: true
        }
    }

    FormSection {
        header: qsTr("Vantle")

        Label {
            objectName: "version"
            Layout.fillWidth: true
            text: qsTr("Version %1").arg(Qt.application.version)
            color: Env.colors.secondaryText
        }

        CheckForUpdatesRow {
            Layout.fillWidth: true
        }
    }
}
