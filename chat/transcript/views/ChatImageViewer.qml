import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// The full-size view of chat pictures over the window: the picture at `shown`, with the files of
// its row to step through (the arrow keys or the side buttons). Escape, the close button or a
// click beside the picture closes it and empties `shown`; setting `shown` opens it.
Popup {
    id: viewer

    // File URLs in row order, and the one shown ("" while closed).
    property var files: []
    property string shown: ""
    readonly property int position: files.indexOf(shown)

    function step(by) {
        if (files.length < 2 || position < 0)
            return;
        shown = files[(position + by + files.length) % files.length];
    }

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onShownChanged: shown !== "" ? open() : close()
    onClosed: shown = ""

    background: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.82)
    }

    contentItem: Item {
        focus: true
        Keys.onLeftPressed: viewer.step(-1)
        Keys.onRightPressed: viewer.step(1)

        MouseArea {
            anchors.fill: parent
            onClicked: viewer.close()
        }

        ChatImageFile {
            id: image

            objectName: "viewerImage"
            anchors.fill: parent
            anchors.margins: 56
            source: viewer.shown
        }

        Label {
            objectName: "viewerFailed"
            anchors.centerIn: parent
            visible: image.failed
            text: qsTr("The picture cannot be shown.")
            color: "white"
        }

        Label {
            objectName: "viewerPosition"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 18
            visible: viewer.files.length > 1 && viewer.position >= 0
            text: qsTr("%1 of %2").arg(viewer.position + 1).arg(viewer.files.length)
            color: "white"
        }

        RoundButton {
            objectName: "viewerClose"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
            flat: true
            Accessible.name: qsTr("Close")
            contentItem: Symbol {
                name: "xmark"
                color: "white"
                size: 16
            }
            onClicked: viewer.close()
        }

        RoundButton {
            objectName: "viewerPrevious"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 12
            flat: true
            visible: viewer.files.length > 1
            Accessible.name: qsTr("Previous Picture")
            contentItem: Symbol {
                name: "chevron.left"
                color: "white"
                size: 18
            }
            onClicked: viewer.step(-1)
        }

        RoundButton {
            objectName: "viewerNext"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 12
            flat: true
            visible: viewer.files.length > 1
            Accessible.name: qsTr("Next Picture")
            contentItem: Symbol {
                name: "chevron.right"
                color: "white"
                size: 18
            }
            onClicked: viewer.step(1)
        }
    }
}
