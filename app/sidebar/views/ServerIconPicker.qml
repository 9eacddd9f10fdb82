import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers
import Vantle.Sidebar

// The "Icon" row of a server's page: the server's icon and "Choose…", which opens the icon
// choices beside the button. A choice is saved at once and the choices stay open.
RowLayout {
    id: picker

    property AppModel app
    property string serverID

    objectName: "serverIconPicker"
    Layout.fillWidth: true
    spacing: 12

    Label {
        text: qsTr("Icon")
    }

    Item {
        Layout.fillWidth: true
    }

    RowLayout {
        spacing: 10

        ServerIcon {
            serverID: picker.serverID
            size: 26
        }

        Button {
            id: choose

            objectName: "chooseIcon"
            text: qsTr("Choose…")
            onClicked: choices.open()
        }
    }

    Popover {
        id: choices

        objectName: "iconChoices"
        anchorItem: choose
        preferredEdge: "trailing"

        ServerIconGrid {
            implicitWidth: 380
            implicitHeight: 440
            width: 380
            height: 440
            app: picker.app
            serverID: picker.serverID
        }
    }
}
