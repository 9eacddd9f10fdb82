import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQml.Models
import Vantle.Ui
import Vantle.Controls

// The chat window's title for a draft: "New chat", and under it the server (a menu that moves the
// draft to another server) and the folder the agent will work in.
ColumnLayout {
    id: title

    // The draft's SessionModel.
    property QtObject draft
    property string serverName
    signal chooseFolder()

    spacing: 1

    DraftViewsModel {
        id: views

        draft: title.draft
    }

    Label {
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        text: qsTr("New chat")
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }

    RowLayout {
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        spacing: 4

        ToolButton {
            objectName: "draftServer"
            flat: true
            padding: 0
            text: title.serverName
            font.pixelSize: 11
            palette.buttonText: Env.colors.secondaryText
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Start this chat on another server")
            onClicked: serverMenu.popup()

            contentItem: Label {
                text: title.serverName
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Env.colors.secondaryText
            }

            Menu {
                id: serverMenu

                objectName: "draftServerMenu"

                Instantiator {
                    model: views.servers

                    delegate: MenuItem {
                        required property var modelData

                        text: modelData.name.replace(/&/g, "&&")
                        onTriggered: views.moveTo(modelData.id)
                    }

                    onObjectAdded: (index, object) => serverMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => serverMenu.removeItem(object)
                }
            }
        }

        // The dot between the server and the folder, drawn: the font's middle dot sat on the
        // baseline beside the buttons' labels and read as a comma.
        Rectangle {
            objectName: "draftSeparator"
            Layout.alignment: Qt.AlignVCenter
            Layout.leftMargin: 2
            Layout.rightMargin: 2
            implicitWidth: 3
            implicitHeight: 3
            radius: 1.5
            color: Env.colors.secondaryText
        }

        ToolButton {
            objectName: "draftFolder"
            flat: true
            padding: 0
            Layout.maximumWidth: 320
            ToolTip.visible: hovered
            ToolTip.text: qsTr("The folder the agent works in")
            onClicked: title.chooseFolder()

            contentItem: Label {
                objectName: "draftFolderLabel"
                text: views.folderLabel
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: 11
                color: Env.colors.secondaryText
            }
        }
    }
}
