import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Servers
import Vantle.ServerAccess
import Vantle.ServerPages

// The "This device" section of a server's page: the login method picker, the notice about the
// login just made, and the login status with the action that fits it.
FormSection {
    id: section

    required property ServerPageModel page
    required property QtObject app
    required property string serverID
    signal logIn()

    readonly property string status: page.loginStatus
    readonly property color orange: Env.colors.orange

    objectName: "thisDeviceSection"
    header: qsTr("This device")

    LogInWithPicker {
        Layout.fillWidth: true
        methods: LogInWithPickerModel {
            app: section.app
            serverId: section.serverID
        }
    }
    SymbolLabel {
        objectName: "loginNotice"
        visible: section.page.loginNotice.length > 0
        title: section.page.loginNotice
        systemImage: "key.fill"
        color: Env.colors.secondaryText
    }

    // Logged in: with the saved password (a key can be installed), or with a key.
    SymbolLabel {
        objectName: "loginStatus"
        Layout.fillWidth: true
        visible: section.status !== "reconnecting" && (section.status !== "refusingNetwork" || section.page.failure.length > 0)
        title: section.page.loginStatusText
        systemImage: ({password: "key", key: "checkmark.seal.fill", localNetwork: "network.slash",
                       refused: "exclamationmark.triangle.fill", refusingNetwork: "hand.raised",
                       notConnected: "circle.dotted"})[section.status] || "circle.dotted"
        color: section.status === "key" ? Env.colors.green
             : (section.status === "password" ? Env.colors.text
             : (section.status === "notConnected" ? Env.colors.secondaryText : section.orange))
    }
    SymbolButton {
        objectName: "installKey"
        visible: section.status === "password"
        text: qsTr("Install a Key…")
        systemImage: "key.viewfinder"
        onClicked: section.logIn()
    }
    LoginRefusedActions {
        objectName: "loginRefusedActions"
        Layout.fillWidth: true
        visible: section.status === "refused"
        serverID: section.serverID
    }
    SymbolButton {
        objectName: "logIn"
        visible: section.status === "refused"
        text: qsTr("Log In…")
        systemImage: "key.viewfinder"
        onClicked: section.logIn()
    }
    SymbolButton {
        objectName: "tryNow"
        visible: section.status === "refusingNetwork"
        text: qsTr("Try Now")
        systemImage: "arrow.clockwise"
        onClicked: section.page.tryNow()
    }
    ColumnLayout {
        objectName: "reconnecting"
        visible: section.status === "reconnecting"
        spacing: 4

        SymbolLabel {
            title: qsTr("Reconnecting…")
            systemImage: "arrow.triangle.2.circlepath"
        }
        Label {
            Layout.fillWidth: true
            visible: section.page.failure.length > 0
            text: section.page.failure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Env.colors.secondaryText
        }
    }
}
