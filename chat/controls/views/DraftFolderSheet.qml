import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Files
import Vantle.Controls

// The sheet over the window in which a draft's folder is chosen: the chat window's answer to the
// draft title's folder button.
Popup {
    id: sheet

    // The draft's SessionModel.
    property QtObject draft

    function show() {
        const picker = views.makeFolderPicker()
        if (!picker)
            return
        loader.picker = picker
        open()
    }

    objectName: "draftFolderSheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: loader.item ? loader.item.implicitWidth : 0
    height: loader.item ? loader.item.implicitHeight : 0
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    DraftViewsModel {
        id: views

        draft: sheet.draft
    }

    background: Rectangle {
        radius: 10
        color: Env.colors.windowBackground
        border.width: 0.5
        border.color: Env.colors.separator
    }

    contentItem: Loader {
        id: loader

        property FolderPicker picker: null

        active: picker !== null
        sourceComponent: FolderPickerSheet {
            picker: loader.picker
            onCancelled: sheet.close()
        }
    }

    Connections {
        target: loader.picker
        function onChosen() { sheet.close() }
    }
}
