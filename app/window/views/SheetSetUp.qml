import QtQuick
import Vantle.ServerSetup
import Vantle.ChatActions
import Vantle.Window

// Set Up of a server, with the agents' plan rows and connect cards; given its server and its way
// to close by the sheet host, as the other server sheets are. The sheet host loads it by its
// address the first time it is asked for.
SetupServerView {
    id: setUp

    required property SheetHost sheetHost

    connectCards: Component {
        SetupConnectCards {
            app: setUp.sheetHost.model.app
        }
    }
    planRow: Component {
        SetupPlanRow {
            app: setUp.sheetHost.model.app
        }
    }
}
