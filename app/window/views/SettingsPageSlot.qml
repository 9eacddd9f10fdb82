import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window
import Vantle.Snippets
import Vantle.Agents
import Vantle.ChatActions
import Vantle.SchedulesPage

// The place of one settings page. The device page shows what the windows offer of it, the
// schedules page the servers' schedules, the snippets page the snippet library, the API keys
// page the user's keys and the connections page the chat connections; the account, passwords and
// browser pages come with their own modules, loaded by their addresses.
Item {
    id: slot

    property string page

    objectName: "page." + page

    CanvasBackground {
        anchors.fill: parent
    }

    // A page is made the first time it shows, and kept: made while hidden, its rows would keep
    // the sizes they had before they could be laid out.
    Loader {
        objectName: "pageContent"
        anchors.fill: parent
        active: false
        onVisibleChanged: if (visible) active = true
        Component.onCompleted: if (visible) active = true

        sourceComponent: slot.page === "device" ? devicePage
                       : slot.page === "schedules" ? schedulesPage
                       : slot.page === "snippets" ? snippetsPage
                       : slot.page === "apiKeys" ? apiKeysPage
                       : slot.page === "connections" ? connectionsPage
                       : Qt.createComponent(Windows.settingsPageSource(slot.page))
    }

    Component {
        id: devicePage

        DeviceForm {}
    }

    Component {
        id: schedulesPage

        SchedulesPage {}
    }

    Component {
        id: connectionsPage

        ConnectionsView {}
    }

    Component {
        id: snippetsPage

        SnippetLibraryView {}
    }

    Component {
        id: apiKeysPage

        Item {
            ApiKeysPageModel {
                id: keysModel
            }
            Loader {
                anchors.fill: parent
                active: keysModel.page !== null
                sourceComponent: ApiKeysView {
                    page: keysModel.page
                }
            }
        }
    }
}
