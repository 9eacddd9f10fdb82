import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Browser

// One chat's browser access in its Chat Settings: its sites, any-site drive and ask policy with
// their removals, and Remove All… after a confirmation. Nothing while the chat has none.
FormSection {
    id: section

    property string chatID
    // The name its confirmations use.
    property string name

    readonly property BrowserAccessModel access: BrowserAccessModel {
        chatID: section.chatID
        chatName: section.name
    }

    objectName: "browserAccessSection"
    visible: section.chatID.length > 0 && !access.empty
    header: qsTr("Browser Access")
    footer: qsTr("Saved on this device. Other devices have their own.")

    Repeater {
        model: section.access.sections

        delegate: BrowserAccessRows {
            required property var modelData

            access: section.access
            chatID: modelData.chatID
            entries: modelData.rows
        }
    }

    Button {
        objectName: "removeChatAccess"
        flat: true
        text: qsTr("Remove All\u2026")
        palette.buttonText: Env.colors.red
        onClicked: section.access.removeChat(section.chatID)
    }

    BrowserAccessConfirm {
        access: section.access
    }
}
