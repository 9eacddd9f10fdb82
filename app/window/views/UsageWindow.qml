import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window

// The one Usage window; its content comes with its own module.
AppWindow {
    id: window

    objectName: "usageWindow"
    title: qsTr("Usage")
    width: 560
    height: 760

    MenuBarModel {
        id: commands

        window: window
    }

    menuBar: AppMenuBar {
        commands: commands
    }

    Item {
        objectName: "content"
        anchors.fill: parent

        CanvasBackground {
            anchors.fill: parent
        }

        ContentUnavailable {
            anchors.centerIn: parent
            systemImage: "chart.bar"
            title: qsTr("Usage")
        }
    }

    UpdateRequiredCover {
        anchors.fill: parent
    }

    CommandDialogs {
        commands: commands
    }

    // A window restored larger than its screen, or moved to a smaller one, is fitted to it.
    WindowFitting {}
}
