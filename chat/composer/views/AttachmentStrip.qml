import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Composer

// The images waiting in the composer, as square thumbnails with a remove button each.
Flickable {
    id: strip

    property var rows: []
    signal remove(string id)

    implicitHeight: 62
    contentWidth: line.width
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Row {
        id: line

        topPadding: 6
        spacing: 8
        Repeater {
            model: strip.rows
            delegate: Item {
                id: entry

                required property var modelData
                required property int index

                objectName: "image" + index
                width: 56
                height: 56
                Accessible.name: modelData.accessibleName

                AttachmentThumbnail {
                    objectName: "thumbnail"
                    anchors.fill: parent
                    data: entry.modelData.data
                    placeholder: Qt.rgba(Env.colors.secondaryText.r, Env.colors.secondaryText.g, Env.colors.secondaryText.b, 0.18)
                }
                RemoveButton {
                    objectName: "removeImage" + entry.index
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 3
                    onClicked: strip.remove(entry.modelData.id)
                    onDark: true
                }
            }
        }
    }
}
