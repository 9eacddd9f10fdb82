import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Web

// One download: its icon, name, progress while it runs, its status line and the one action its
// state offers; a double click opens a saved file.
Item {
    id: row

    property PageDownload item
    property WebDownloads downloads

    objectName: "webDownloadRow"
    implicitHeight: layout.implicitHeight + 6

    RowLayout {
        id: layout

        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        spacing: 10

        Symbol {
            Layout.preferredWidth: 28
            name: !row.item ? "doc" : row.item.state === "failed" ? "exclamationmark.triangle"
                  : row.item.state === "cancelled" ? "xmark.circle" : "doc"
            size: 20
            color: Env.colors.secondaryText
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            Label {
                Layout.fillWidth: true
                text: row.item ? row.item.name : ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
            }
            ProgressBar {
                Layout.fillWidth: true
                visible: row.item !== null && row.item.state === "running"
                indeterminate: row.item !== null && row.item.fraction < 0
                value: row.item && row.item.fraction >= 0 ? row.item.fraction : 0
            }
            Label {
                objectName: "webDownloadStatus"
                Layout.fillWidth: true
                text: row.item ? row.item.statusLine : ""
                textFormat: Text.PlainText
                font.pixelSize: 11
                maximumLineCount: 2
                wrapMode: Text.Wrap
                color: row.item && row.item.state === "failed" ? Env.colors.red : Env.colors.secondaryText
            }
        }
        ToolButton {
            objectName: "webDownloadAction"
            contentItem: Symbol {
                name: !row.item ? "" : row.item.state === "running" ? "xmark.circle.fill"
                      : row.item.state === "saved" ? "magnifyingglass.circle.fill" : "xmark.circle"
                size: 16
                color: Env.colors.secondaryText
            }
            ToolTip.text: !row.item ? "" : row.item.state === "running" ? qsTr("Cancel Download")
                          : row.item.state === "saved" ? qsTr("Show in Folder") : qsTr("Remove from List")
            ToolTip.visible: hovered
            onClicked: {
                if (row.item.state === "running")
                    row.downloads.cancel(row.item)
                else if (row.item.state === "saved")
                    row.downloads.showFile(row.item)
                else
                    row.downloads.remove(row.item)
            }
        }
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onDoubleTapped: if (row.item.state === "saved") row.downloads.openFile(row.item)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: menu.popup()
    }
    Menu {
        id: menu

        MenuItem {
            text: qsTr("Open")
            visible: row.item !== null && row.item.state === "saved"
            height: visible ? implicitHeight : 0
            onTriggered: row.downloads.openFile(row.item)
        }
        MenuItem {
            text: qsTr("Show in Folder")
            visible: row.item !== null && row.item.state === "saved"
            height: visible ? implicitHeight : 0
            onTriggered: row.downloads.showFile(row.item)
        }
        MenuItem {
            text: row.item !== null && row.item.state === "running" ? qsTr("Cancel Download") : qsTr("Remove from List")
            onTriggered: row.item.state === "running" ? row.downloads.cancel(row.item) : row.downloads.remove(row.item)
        }
    }
}
