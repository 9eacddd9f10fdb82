import QtQuick
import Vantle.Ui
import Vantle.ServerSetup

// The "Add Server" sheet as the root view presents it: a fresh wizard over the engine's app model
// each time it is made, with the group a new server goes into. `dismiss` asks the presenter to
// close it (Cancel, or the end of the last step); `added` names the server whose Set Up sheet
// follows once this one has gone. Closing the sheet any other way destroys the wizard, which
// stops its work and stores nothing more.
AddServerView {
    id: addServer

    property string group

    signal dismiss()
    signal added(string serverID)

    wizard: AddServerWizard {
        details.group: addServer.group
        onAddedServer: serverID => addServer.added(serverID)
        onFinished: addServer.dismiss()
    }
}
