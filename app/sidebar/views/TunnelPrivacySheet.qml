import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar

// What the tunnel does with the person's traffic, said once before the VPN first goes on or a
// forward is first served through it. "Not Now" only closes; "Turn On" closes, then goes on.
Item {
    id: sheet

    property AppModel app: SidebarEngine.app
    property string serverID

    signal dismiss()

    objectName: "tunnelPrivacySheet"
    implicitWidth: 480
    implicitHeight: column.implicitHeight + 48

    ServerVPNModel {
        id: vpn

        app: sheet.app
        serverID: sheet.serverID
    }

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 24
        spacing: 18

        SymbolLabel {
            objectName: "privacyTitle"
            systemImage: "lock.shield"
            title: vpn.privacyTitle
            symbolSize: 20
            font.pixelSize: 20
            font.bold: true
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12

            Repeater {
                model: vpn.privacyParagraphs

                Label {
                    required property string modelData
                    required property int index

                    objectName: "privacyParagraph" + index
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: index === 2 ? Env.colors.secondaryText : palette.windowText
                }
            }
        }

        SheetButtons {
            Layout.fillWidth: true
            cancelTitle: qsTr("Not Now")
            confirmTitle: qsTr("Turn On")
            onCancelled: sheet.dismiss()
            // Turned on before the sheet goes, while its model is still there; nothing of it
            // shows before the sheet has closed.
            onConfirmed: {
                vpn.acceptPrivacy()
                sheet.dismiss()
            }
        }
    }
}
