import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Browser

// The settings' Browser page: what each chat's agent may do on each site on this device, its
// drive on any site and its ask policy; changing and removing them, one chat's or everything.
ThemedForm {
    id: view

    objectName: "browserAccessView"

    readonly property BrowserAccessModel access: BrowserAccessModel {}
    readonly property string about: qsTr("What each chat's agent may do on a site. It stays after the chat's tabs close, until you change it.")

    Item { implicitHeight: 2 }

    ContentUnavailable {
        objectName: "noBrowserAccess"
        visible: view.access.empty
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 60
        maximumTextWidth: 420
        title: qsTr("No sites allowed yet.")
        systemImage: "globe"
        description: view.about
    }

    FormSection {
        objectName: "aboutSection"
        visible: !view.access.empty

        Label {
            Layout.fillWidth: true
            text: view.about
            wrapMode: Text.Wrap
            color: Env.colors.secondaryText
        }
    }

    Repeater {
        model: view.access.sections

        delegate: ColumnLayout {
            id: chat

            required property var modelData

            objectName: "chatSection." + modelData.chatID
            Layout.fillWidth: true
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 8

                ColumnLayout {
                    spacing: 1
                    Layout.fillWidth: true

                    Label {
                        objectName: "chatTitle"
                        Layout.fillWidth: true
                        text: chat.modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.weight: Font.DemiBold
                        color: Env.colors.text
                    }
                    Label {
                        objectName: "chatServer"
                        visible: text.length > 0
                        text: chat.modelData.detail
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Env.colors.secondaryText
                    }
                }
                Button {
                    objectName: "removeChat"
                    flat: true
                    text: qsTr("Remove All")
                    palette.buttonText: Env.colors.red
                    onClicked: view.access.removeChat(chat.modelData.chatID)
                }
            }

            FormSection {
                BrowserAccessRows {
                    access: view.access
                    chatID: chat.modelData.chatID
                    entries: chat.modelData.rows
                }
            }
        }
    }

    FormSection {
        visible: !view.access.empty

        Button {
            objectName: "removeAll"
            flat: true
            text: qsTr("Remove All\u2026")
            palette.buttonText: Env.colors.red
            onClicked: view.access.removeAll()
        }
    }

    Label {
        objectName: "footer"
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.rightMargin: 24
        Layout.bottomMargin: 12
        text: qsTr("Saved on this device. Other devices have their own.")
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: Env.colors.secondaryText
    }

    BrowserAccessConfirm {
        access: view.access
    }
}
