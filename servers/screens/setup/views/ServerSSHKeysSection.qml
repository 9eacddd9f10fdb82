import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess
import Vantle.ServerSetup

// The "SSH keys" section of a server's page: hiding the server's SSH keys from agents.
FormSection {
    id: section

    required property ServerSSHKeysModel keys

    objectName: "serverSSHKeysSection"
    visible: keys.shown
    header: qsTr("SSH keys")
    footer: keys.footer

    ThemedSwitch {
        objectName: "hideSSHKeys"
        Layout.fillWidth: true
        text: qsTr("Hide SSH keys from agents")
        enabled: section.keys.toggleEnabled
        checked: section.keys.hidden
        onToggled: {
            const wanted = checked
            checked = Qt.binding(() => section.keys.hidden)
            section.keys.setHidden(wanted)
        }
    }
    ProblemLabel {
        objectName: "sshWarning"
        text: section.keys.warningShown ? qsTr("Not enforced here without an agent sandbox — agents can still read ~/.ssh.") : ""
    }
    ProblemLabel {
        objectName: "sshProblem"
        text: section.keys.problem
    }
}
