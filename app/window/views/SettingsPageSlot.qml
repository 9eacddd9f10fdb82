import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window
import Vantle.Snippets
import Vantle.Agents
import Vantle.ChatActions

// The place of one settings page. The device page shows what the windows offer of it, the
// schedules page the servers' schedules, the snippets page the snippet library and the API keys
// page the user's keys, the connections page the chat connections; the other pages' views come with their own modules (the passwords page's,
// for one).
Item {
    id: slot

    property string page
    property string title
    property string symbol
    // What the page says until its view is there: what there is so far, what is coming.
    property string coming

    objectName: "page." + page

    CanvasBackground {
        anchors.fill: parent
    }

    Loader {
        anchors.fill: parent
        readonly property url moduleSource: Windows.settingsPageSource(slot.page)

        sourceComponent: slot.page === "device" ? devicePage
                       : slot.page === "schedules" ? schedulesPage
                       : slot.page === "snippets" ? snippetsPage
                       : slot.page === "apiKeys" ? apiKeysPage
                       : slot.page === "connections" ? connectionsPage
                       : moduleSource.toString().length > 0 ? Qt.createComponent(moduleSource) : unavailable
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

    Component {
        id: unavailable

        Item {
            ContentUnavailable {
                objectName: "comingPage"
                anchors.centerIn: parent
                width: parent.width - 80
                maximumTextWidth: width
                title: slot.title
                systemImage: slot.symbol
                description: slot.coming
            }
        }
    }
}
