import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Vantle.Ui
import Vantle.Transcript

// The context menu of a chat picture: Open (when the picture can be opened here), Copy, and Save
// As… when the picture's file could be written.
Menu {
    id: menu

    property var picture: null
    property bool canOpen: false
    // Checked whenever the menu opens: the picture's file, written now when missing.
    property string file: ""

    signal openRequested()

    objectName: "pictureMenu"
    onAboutToShow: file = ChatPictureActions.fileURL(picture)

    MenuItem {
        objectName: "pictureMenu_open"
        text: qsTr("Open")
        visible: menu.canOpen
        height: visible ? implicitHeight : 0
        onTriggered: menu.openRequested()
    }

    MenuItem {
        objectName: "pictureMenu_copy"
        text: qsTr("Copy")
        onTriggered: ChatPictureActions.copy(menu.picture)
    }

    MenuItem {
        objectName: "pictureMenu_save"
        text: qsTr("Save As…")
        visible: menu.file !== ""
        height: visible ? implicitHeight : 0
        onTriggered: saveDialog.open()
    }

    FileDialog {
        id: saveDialog

        fileMode: FileDialog.SaveFile
        selectedFile: "file:///" + ChatPictureActions.suggestedName(menu.picture)
        onAccepted: ChatPictureActions.saveAs(menu.picture, selectedFile)
    }
}
