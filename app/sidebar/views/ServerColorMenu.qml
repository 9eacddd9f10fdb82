import QtQml
import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Sidebar

// The "Color" submenu of a server: Automatic, the named palettes and the custom colours in use,
// the current one checked; "Custom…" opens the colour dialog.
Menu {
    id: menu

    property AppModel app
    property string serverID

    // "Custom…": the owner opens the colour panel for the server.
    signal customRequested()

    objectName: "colorMenu"
    title: qsTr("Color")

    ServerLookChoices {
        id: choices

        app: menu.app
        serverID: menu.serverID
    }

    MenuItem {
        objectName: "color:automatic"
        text: qsTr("Automatic")
        checkable: true
        checked: choices.color === ""
        onTriggered: choices.chooseColor("")
    }

    Instantiator {
        model: choices.namedColors.concat(choices.customColors)

        delegate: MenuItem {
            required property var modelData

            objectName: "color:" + modelData.id
            text: modelData.title
            checkable: true
            checked: modelData.selected
            onTriggered: choices.chooseColor(modelData.id)

            contentItem: Row {
                spacing: 8

                ColorSwatch {
                    anchors.verticalCenter: parent.verticalCenter
                    colors: modelData.swatch
                    size: 14
                }

                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.title
                    textFormat: Text.PlainText
                }
            }
        }

        onObjectAdded: (index, object) => menu.insertItem(index + 1, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }

    MenuItem {
        objectName: "color:custom"
        text: qsTr("Custom…")
        onTriggered: menu.customRequested()
    }
}
