import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window
import Vantle.Files

// A Files window for one value (a server and its itemID): the saved files view with its two
// panes, titled with the view's name; without a value it shows nothing.
AppWindow {
    id: window

    property string serverID
    property string itemID

    objectName: "filesWindow"
    title: content.visible ? filesView.model.title : qsTr("Files")
    width: 1180
    height: 680
    minimumWidth: 680
    minimumHeight: 400

    MenuBarModel {
        id: commands

        window: window
    }

    menuBar: AppMenuBar {
        commands: commands
    }

    Item {
        id: content

        objectName: "content"
        anchors.fill: parent
        visible: window.serverID.length > 0 && window.itemID.length > 0

        SolidCanvas {
            anchors.fill: parent
        }

        FilesView {
            id: filesView

            anchors.fill: parent
            itemID: content.visible ? window.itemID : ""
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

    // This device's login password, asked over this window when it was in front as the ask began.
    OwnerPromptHost {}
}
