import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Vantle.Ui
import Vantle.Web

// The downloads button of the web bar: there while the list has entries, with a ring of the
// running downloads' progress; it opens the list.
ToolButton {
    id: button

    property WebDownloads downloads

    objectName: "webDownloadsButton"
    visible: downloads !== null && downloads.items.length > 0
    contentItem: Item {
        implicitWidth: 18
        implicitHeight: 18

        Symbol {
            anchors.centerIn: parent
            name: "arrow.down.circle"
            size: 16
            color: Env.colors.secondaryText
        }
        Shape {
            objectName: "webDownloadsRing"
            anchors.fill: parent
            anchors.margins: 1
            visible: button.downloads !== null && button.downloads.progress >= 0

            ShapePath {
                strokeColor: Env.colors.accent
                strokeWidth: 2
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap

                PathAngleArc {
                    centerX: 8
                    centerY: 8
                    radiusX: 8
                    radiusY: 8
                    startAngle: -90
                    sweepAngle: 360 * Math.max(0, button.downloads ? button.downloads.progress : 0)
                }
            }
        }
    }
    onClicked: list.opened ? list.close() : list.open()
    ToolTip.text: qsTr("Downloads")
    ToolTip.visible: hovered
    Accessible.name: qsTr("Downloads")
    Accessible.description: downloads !== null && downloads.hasRunning ? qsTr("Downloading") : ""

    Popover {
        id: list

        anchorItem: button
        preferredEdge: "bottom"
        parent: button.Window.contentItem

        WebDownloadsList {
            downloads: button.downloads
        }
    }
}
