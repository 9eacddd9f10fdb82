import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.ServerSetup

// The daemon's self-update section of a server's page, shown while the server is connected.
FormSection {
    id: section

    required property ServerDaemonUpdateModel updates

    objectName: "serverDaemonUpdateSection"
    visible: updates.shown

    RowLayout {
        Layout.fillWidth: true
        visible: section.updates.loading

        Label {
            Layout.fillWidth: true
            text: qsTr("Keep the Vantle Daemon up to date")
        }
        BusyIndicator {
            running: visible
            implicitWidth: 16
            implicitHeight: 16
        }
    }
    ThemedSwitch {
        objectName: "autoUpdate"
        Layout.fillWidth: true
        visible: !section.updates.loading
        text: qsTr("Keep the Vantle Daemon up to date")
        enabled: section.updates.switchEnabled
        checked: section.updates.switchOn
        onToggled: {
            const wanted = checked
            checked = Qt.binding(() => section.updates.switchOn)
            section.updates.setAuto(wanted)
        }
    }
    Label {
        objectName: "updateNote"
        Layout.fillWidth: true
        visible: text.length > 0 && !section.updates.loading
        text: section.updates.note
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Env.colors.secondaryText
    }
    Button {
        objectName: "updateNow"
        visible: section.updates.updateNowShown
        enabled: !section.updates.updating
        icon.name: "arrow.down.circle"
        text: qsTr("Update Now")
        onClicked: section.updates.updateNow()
    }
    ProblemLabel {
        objectName: "updateProblem"
        text: section.updates.problem
    }
}
