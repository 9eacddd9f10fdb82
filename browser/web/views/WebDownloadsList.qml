import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Web

// The downloads, newest first, with Clear for the finished ones.
Item {
    id: list

    property WebDownloads downloads

    objectName: "webDownloadsList"
    implicitWidth: 380
    implicitHeight: downloads ? downloads.listHeight : 60

    ColumnLayout {
    anchors.fill: parent
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        Layout.topMargin: 10
        Layout.bottomMargin: 10

        Label {
            text: qsTr("Downloads")
            font.bold: true
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "webDownloadsClear"
            text: qsTr("Clear")
            enabled: list.downloads !== null && list.downloads.canClear
            onClicked: list.downloads.clearFinished()
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Env.colors.separator
    }
    ListView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: list.downloads ? list.downloads.items.slice().reverse() : []
        delegate: WebDownloadRow {
            required property var modelData

            width: ListView.view.width
            item: modelData
            downloads: list.downloads
        }
    }
}
}
