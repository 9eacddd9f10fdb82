import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.ServerSetup
import Vantle.ServerPages

// The "Connection" section of a server's page: its address, the relay it is reached through, a
// resting status, the pinned host identity (with a warning when the server answered with another)
// and the way to edit the connection.
FormSection {
    id: section

    required property ServerPageModel page
    signal editConnection()

    objectName: "connectionSection"
    header: qsTr("Connection")

    PageRow {
        objectName: "addressRow"
        label: qsTr("Address")
        value: section.page.address
    }
    PageRow {
        objectName: "reachRow"
        label: qsTr("Reach through")
        value: section.page.reachThrough
    }
    PageRow {
        objectName: "statusRow"
        visible: section.page.resting
        label: qsTr("Status")
        value: section.page.restingValue

        // The age is read again every minute while the row shows.
        Timer {
            interval: 60000
            repeat: true
            running: parent.visible
            onTriggered: section.page.tick()
        }
    }
    RowLayout {
        objectName: "identityRow"
        Layout.fillWidth: true

        Label {
            text: qsTr("Identity")
        }
        Item {
            Layout.fillWidth: true
        }
        FingerprintText {
            // An empty fingerprint would leave the column without a size, which upsets the row.
            visible: section.page.fingerprint.length > 0
            fingerprint: section.page.fingerprint
            alignment: Qt.AlignRight
        }
    }
    ProblemLabel {
        objectName: "identityWarning"
        systemImage: "exclamationmark.shield.fill"
        text: section.page.identityChanged ? qsTr("It answered with another identity, so Vantle stopped before sending anything.") : ""
    }
    SymbolButton {
        objectName: "checkIdentity"
        visible: section.page.identityChanged
        text: qsTr("Check Its Identity…")
        systemImage: "checkmark.shield"
        onClicked: section.page.checkIdentity()
    }
    SymbolButton {
        objectName: "editConnection"
        text: qsTr("Edit Connection…")
        systemImage: "slider.horizontal.3"
        onClicked: section.editConnection()
    }
}
