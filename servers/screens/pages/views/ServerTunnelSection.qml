import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar
import Vantle.ServerPages

// The "VPN" section of a server's page: the Off / All / Network picker, then the tunnel's status
// with its traffic while the VPN runs through this server, or where it runs otherwise, and the
// tunnel's problem where it belongs, and the server's forwards served inside the VPN.
FormSection {
    id: section

    required property QtObject app
    required property string serverID
    readonly property var content: vpn.section

    objectName: "tunnelSection"
    header: qsTr("VPN")
    footer: content.footer || ""

    // A note with its symbol, wrapped to the section's width.
    component NoteLine: RowLayout {
        id: note

        property string title
        property string systemImage
        property color color: Env.colors.secondaryText

        Layout.fillWidth: true
        visible: title.length > 0
        spacing: 6

        Symbol {
            Layout.alignment: Qt.AlignTop
            name: note.systemImage
            size: 14
            color: note.color
        }
        Label {
            objectName: "title"
            Layout.fillWidth: true
            text: note.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: note.color
        }
    }

    ServerVPNModel {
        id: vpn

        app: section.app
        serverID: section.serverID
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: section.content.pickerTitle || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        ThemedSegments {
            objectName: "vpnPicker"
            Accessible.name: section.content.pickerTitle || ""
            model: vpn.choiceLabels.map((text, i) => ({value: i, text: text}))
            currentValue: vpn.choice
            onActivated: value => vpn.choose(value)
        }
    }

    NoteLine {
        objectName: "vpnElsewhere"
        systemImage: "arrow.left.arrow.right"
        title: section.content.elsewhere || ""
    }

    PageRow {
        objectName: "vpnStatus"
        visible: value.length > 0
        label: qsTr("Status")
        value: section.content.status || ""
    }
    PageRow {
        objectName: "vpnTraffic"
        visible: value.length > 0
        label: qsTr("Traffic")
        value: section.content.traffic || ""
        monospaced: true
    }
    PageRow {
        objectName: "vpnConnections"
        visible: value.length > 0
        label: qsTr("Connections")
        value: section.content.connections || ""
        monospaced: true
    }

    NoteLine {
        objectName: "vpnSkipped"
        systemImage: "info.circle"
        title: section.content.skipped || ""
    }

    NoteLine {
        objectName: "vpnRefused"
        systemImage: "info.circle"
        title: section.content.refused || ""
    }

    NoteLine {
        objectName: "vpnServed"
        systemImage: "lock.shield"
        title: section.content.served || ""
    }

    NoteLine {
        objectName: "vpnServedProblem"
        systemImage: "exclamationmark.triangle.fill"
        title: section.content.servedProblem || ""
        color: Env.colors.orange
    }

    NoteLine {
        objectName: "vpnProblem"
        systemImage: "exclamationmark.triangle.fill"
        title: section.content.problem || ""
        color: Env.colors.orange
    }
}
