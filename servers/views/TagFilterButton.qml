import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Servers

// The sidebar's menu that filters the servers by one tag: "All Servers", then every tag of the
// saved servers, most used first; the chosen one is checked.
ToolButton {
    id: button

    objectName: "tagFilterButton"
    Accessible.name: qsTr("Filter by Tag")
    Accessible.description: TagFilter.active ? TagFilter.tag : qsTr("All Servers")
    ToolTip.text: qsTr("Filter by Tag")
    ToolTip.visible: hovered
    onClicked: menu.open()

    contentItem: Symbol {
        objectName: "symbol"
        name: TagFilter.active ? "line.3.horizontal.decrease.circle.fill" : "line.3.horizontal.decrease.circle"
        size: 15
        color: Env.colors.secondaryText
    }

    Menu {
        id: menu

        objectName: "tagFilterMenu"
        y: button.height

        MenuItem {
            objectName: "allServers"
            text: qsTr("All Servers")
            checkable: true
            checked: !TagFilter.active
            onTriggered: TagFilter.clear()
        }

        Instantiator {
            model: TagFilter.tags

            delegate: MenuItem {
                required property string modelData

                text: modelData.replace(/&/g, "&&")
                checkable: true
                checked: TagFilter.active && TagFilter.tag === modelData
                onTriggered: TagFilter.choose(modelData)
            }

            onObjectAdded: (index, object) => menu.insertItem(index + 1, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
