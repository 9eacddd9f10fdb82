import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Files

// Every transfer of the app, newest first: its state, title, progress while it runs, detail line,
// Stop while it runs, and Open and Show in Files once a download finished.
ListView {
    id: list

    property TransferQueue queue

    clip: true
    model: queue
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    delegate: Column {
        id: rowItem

        required property Transfer transfer
        required property int index

        width: list.width

        RowLayout {
            x: 12
            width: parent.width - 24
            height: implicitHeight + 16
            spacing: 10

            Symbol {
                objectName: "transferSymbol"
                Layout.preferredWidth: 18
                name: { rowItem.transfer.state; return FilesWords.transferSymbol(rowItem.transfer) }
                size: 15
                color: {
                    rowItem.transfer.state
                    switch (FilesWords.transferTint(rowItem.transfer)) {
                    case "green": return Env.colors.green
                    case "orange": return Env.colors.orange
                    case "secondary": return Env.colors.secondaryText
                    default: return Env.colors.accent
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3

                Label {
                    objectName: "transferTitle"
                    Layout.fillWidth: true
                    text: rowItem.transfer.title
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                }
                ProgressBar {
                    Layout.fillWidth: true
                    visible: rowItem.transfer.running
                    value: rowItem.transfer.fraction
                }
                Label {
                    objectName: "transferDetail"
                    Layout.fillWidth: true
                    text: {
                        rowItem.transfer.state
                        rowItem.transfer.done
                        rowItem.transfer.total
                        rowItem.transfer.file
                        rowItem.transfer.downloaded
                        return FilesWords.transferDetail(rowItem.transfer)
                    }
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: Env.colors.secondaryText
                    font.pixelSize: 11
                }
            }
            FilesButton {
                objectName: "stopTransfer"
                visible: rowItem.transfer.running
                iconOnly: true
                text: qsTr("Stop")
                symbol: "stop.circle"
                help: qsTr("Stop this copy")
                onClicked: rowItem.transfer.stop()
            }
            FilesButton {
                objectName: "openDownload"
                visible: !rowItem.transfer.running && rowItem.transfer.downloaded.toString().length > 0
                iconOnly: true
                text: qsTr("Open")
                symbol: "arrow.up.forward.app"
                onClicked: FilesWords.openLocal(rowItem.transfer.downloaded)
            }
            FilesButton {
                objectName: "showDownload"
                visible: !rowItem.transfer.running && rowItem.transfer.downloaded.toString().length > 0
                iconOnly: true
                text: qsTr("Show in Files")
                symbol: "finder"
                onClicked: FilesWords.revealLocal(rowItem.transfer.downloaded)
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Env.colors.separator
        }
    }
}
