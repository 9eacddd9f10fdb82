import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Files

// One row of the owner and group section: the chosen account, and a searchable list of the
// server's users or groups to choose another (disabled until they have loaded).
RowLayout {
    id: picker

    property FileInfoModel info
    // "users" or "groups".
    property string kind
    property string title

    Label {
        Layout.preferredWidth: 80
        text: picker.title
    }
    Button {
        objectName: "picker_" + picker.kind
        text: !picker.info ? "" : picker.kind === "users" ? picker.info.ownerName : picker.info.groupName
        enabled: picker.info !== null && picker.info.owners !== null
                 && (picker.info.owners.loading, picker.info.accounts(picker.kind, "").length > 0)
        onClicked: list.open()

        Popup {
            id: list

            width: 280
            height: 320
            onOpened: search.text = ""

            ColumnLayout {
                anchors.fill: parent

                TextField {
                    id: search

                    Layout.fillWidth: true
                    placeholderText: qsTr("Search")
                }
                ListView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: {
                        if (!picker.info || !picker.info.owners)
                            return []
                        picker.info.owners.uid
                        picker.info.owners.gid
                        return picker.info.accounts(picker.kind, search.text)
                    }

                    delegate: ItemDelegate {
                        required property var modelData

                        width: ListView.view.width
                        text: modelData.name + "   " + modelData.id + (modelData.chosen ? "   ✓" : "")
                        onClicked: {
                            picker.info.choose(picker.kind, modelData.id)
                            list.close()
                        }
                    }
                }
            }
        }
    }
}
