import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerPages

// The "Group" row of a server's page: None, every group of the saved servers, and "New Group…",
// which asks for a name.
RowLayout {
    id: picker

    required property ServerPageModel page
    // None first, then the groups; "New Group…" after a divider.
    readonly property var entries: ["", ...page.groups, page.newGroupTag]

    objectName: "groupPicker"
    Layout.fillWidth: true
    spacing: 12

    Label {
        text: qsTr("Group")
    }
    Item {
        Layout.fillWidth: true
    }
    ComboBox {
        id: combo

        objectName: "groupCombo"
        implicitContentWidthPolicy: ComboBox.WidestText
        model: picker.entries
        currentIndex: Math.max(0, picker.entries.indexOf(picker.page.group))
        displayText: picker.page.group.length > 0 ? picker.page.group : qsTr("None")
        delegate: ItemDelegate {
            required property string modelData
            required property int index

            width: combo.width
            highlighted: combo.highlightedIndex === index
            text: modelData === "" ? qsTr("None") : (modelData === picker.page.newGroupTag ? qsTr("New Group…") : modelData)
            // The divider before "New Group…".
            Rectangle {
                visible: parent.modelData === picker.page.newGroupTag
                width: parent.width
                height: 1
                color: Env.colors.separator
            }
        }
        onActivated: index => {
            const picked = picker.entries[index]
            currentIndex = Qt.binding(() => Math.max(0, picker.entries.indexOf(picker.page.group)))
            if (picked === picker.page.newGroupTag) {
                name.text = ""
                naming.open()
            } else {
                picker.page.moveToGroup(picked)
            }
        }
    }

    AppDialog {
        id: naming

        objectName: "newGroupAlert"
        title: qsTr("New Group")
        anchors.centerIn: Overlay.overlay
        initialFocus: name
        defaultButton: move

        ColumnLayout {
            spacing: 10

            Label {
                Layout.maximumWidth: 320
                text: qsTr("Groups organize your servers: by client, project, place, or however you like.")
                wrapMode: Text.Wrap
            }
            TextField {
                id: name

                objectName: "newGroupName"
                Layout.fillWidth: true
                placeholderText: qsTr("Name")
            }
            RowLayout {
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    text: qsTr("Cancel")
                    onClicked: naming.close()
                }
                Button {
                    id: move

                    objectName: "moveToNewGroup"
                    text: qsTr("Move")
                    onClicked: {
                        naming.close()
                        picker.page.moveToNewGroup(name.text)
                    }
                }
            }
        }
    }
}
