import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The pictures of a message or a tool call as thumbnails, left to right, wrapping to the width.
// A thumbnail opens the picture viewer on its picture, with the row's other pictures to step
// through; its context menu opens, copies or saves it. A picture the daemon left out shows a
// placeholder that asks the chat for the whole event.
Flow {
    id: images

    // ChatPictures.
    property var pictures: []
    // Which edge the pictures lean to.
    property bool trailing: false
    // The chat's transcript context (its model fetches left-out pictures); none outside a chat.
    property TranscriptContext context: null
    // The picture viewer, made the first time it opens: most rows have no pictures.
    property Popup viewer: null

    // Writes the pictures' files and points the viewer at the one at `index`.
    function openViewer(index) {
        const opened = ChatPictureActions.openViewer(images.pictures, index)
        if (!viewer)
            viewer = viewerComponent.createObject(images)
        viewer.files = opened.files
        viewer.shown = opened.shown
    }

    // Opens the menu of the picture at `index`, under it.
    function showMenu(index) {
        const cell = pictureCells.itemAt(index)
        if (cell)
            cell.showMenu()
    }

    spacing: 8
    layoutDirection: trailing ? Qt.RightToLeft : Qt.LeftToRight

    Repeater {
        id: pictureCells

        model: images.pictures

        delegate: Item {
            id: cell

            required property var modelData
            required property int index

            readonly property alias loaded: thumbnail.loaded
            readonly property alias label: thumbnail.label

            objectName: "picture" + index

            function showMenu() {
                menu.popup(cell, 0, cell.height)
            }
            width: thumbnail.omitted ? placeholder.width : thumbnail.implicitWidth
            height: thumbnail.omitted ? placeholder.height : thumbnail.implicitHeight

            ChatImageThumbnail {
                id: thumbnail

                objectName: "thumbnail"
                anchors.fill: parent
                picture: cell.modelData
                index: cell.index
                count: images.pictures.length
                borderColor: Env.colors.separator
                visible: !omitted

                Accessible.role: Accessible.Button
                Accessible.name: label
                Accessible.onPressAction: images.openViewer(cell.index)
            }

            OmittedPicture {
                id: placeholder

                visible: thumbnail.omitted
                onShown: thumbnail.askWhole(images.context ? images.context.session : null)
            }

            MouseArea {
                id: mouse

                objectName: "pictureMouse"
                anchors.fill: parent
                enabled: thumbnail.loaded
                hoverEnabled: true
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                cursorShape: Qt.PointingHandCursor
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton)
                        menu.popup()
                    else
                        images.openViewer(cell.index)
                }

                ToolTip.visible: containsMouse
                ToolTip.delay: 600
                ToolTip.text: qsTr("Open")
            }

            ChatImageMenu {
                id: menu

                picture: cell.modelData
                canOpen: true
                onOpenRequested: images.openViewer(cell.index)
            }
        }
    }

    Component {
        id: viewerComponent

        ChatImageViewer {
            objectName: "pictureViewer"
        }
    }
}
