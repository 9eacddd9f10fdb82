import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window

// The mute menu's content: the three ways to mute while notifications are not muted; while they
// are, the mute's end as a heading over "Unmute".
Menu {
    id: menu

    required property MuteModel mute
    readonly property var entries: mute.muted
        ? [{ id: "heading", text: mute.label }, { id: "unmute", text: qsTr("Unmute") }]
        : mute.choices.map((text, index) => ({ id: "choice." + index, text: text }))

    Instantiator {
        model: menu.entries

        delegate: MenuItem {
            required property var modelData

            objectName: "mute." + modelData.id
            text: modelData.text
            enabled: modelData.id !== "heading"
            font.bold: modelData.id === "heading"
            onTriggered: {
                if (modelData.id === "unmute")
                    menu.mute.unmute()
                else
                    menu.mute.choose(Number(modelData.id.substring(7)))
            }
        }

        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
