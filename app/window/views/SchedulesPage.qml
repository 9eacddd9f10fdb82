import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window

// The Settings window's Schedules page: the schedules each saved server's daemon keeps, under the
// server's name, each as a schedule row; while no daemon has one, a note that says so.
Item {
    id: page

    objectName: "schedulesPage"

    SchedulesListModel {
        id: schedules
    }

    ListView {
        objectName: "scheduleList"
        anchors.fill: parent
        anchors.margins: 16
        clip: true
        spacing: 8
        visible: schedules.rows.length > 0
        model: schedules.rows

        delegate: Loader {
            required property var modelData

            sourceComponent: modelData.kind === "server" ? serverHeader : scheduleRow
        }
    }

    Component {
        id: serverHeader

        Label {
            readonly property var entry: parent ? parent.modelData : ({})

            topPadding: 8
            text: entry.serverName || ""
            textFormat: Text.PlainText
            font.weight: Font.DemiBold
            color: Env.colors.secondaryText
        }
    }

    Component {
        id: scheduleRow

        ScheduleRow {
            readonly property var entry: parent ? parent.modelData : ({})

            objectName: "schedule:" + (entry.id || "")
            name: entry.name || ""
            symbol: entry.symbol || ""
            subtitle: entry.subtitle || ""
            failed: entry.failed || false
            enabled: entry.enabled !== false
        }
    }

    ContentUnavailable {
        objectName: "noSchedules"
        anchors.centerIn: parent
        visible: schedules.rows.length === 0
        title: qsTr("No Schedules")
        systemImage: "calendar"
        description: qsTr("The schedules your servers' daemons keep show here.")
    }
}
