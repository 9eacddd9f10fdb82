import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Window

// The Settings window's Schedules page: the schedules each saved server's daemon keeps, under the
// server's name, each as a schedule row; while no daemon has one, a note that says so. Clicking a
// schedule of its own (not a chat's repeat) opens the sheet that fixes its model and effort.
Item {
    id: page

    objectName: "schedulesPage"

    SchedulesListModel {
        id: schedules

        objectName: "schedulesModel"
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
            id: row

            readonly property var entry: parent ? parent.modelData : ({})

            objectName: "schedule:" + (entry.id || "")
            name: entry.name || ""
            symbol: entry.symbol || ""
            subtitle: entry.subtitle || ""
            failed: entry.failed || false
            enabled: entry.enabled !== false

            TapHandler {
                enabled: row.entry.editable === true
                cursorShape: Qt.PointingHandCursor
                onTapped: schedules.edit(row.entry.serverID, row.entry.id)
            }
        }
    }

    SheetPopup {
        objectName: "scheduleOptionsSheet"
        visible: schedules.editor !== null
        onClosed: schedules.closeEditor()
        width: contentItem.implicitWidth
        height: contentItem.implicitHeight

        contentItem: ScheduleOptionsSheet {
            editor: schedules.editor
            onCancelled: schedules.closeEditor()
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
