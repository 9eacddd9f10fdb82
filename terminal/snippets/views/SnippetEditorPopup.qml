import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Snippets

// The snippet editor as a sheet over the window, up while `shown`; it closes after Save or
// Cancel, and `dismissed` then lets its presenter clear what it edits.
SheetPopup {
    id: popup

    property bool shown: false
    property var snippet: ({})
    signal dismissed()

    objectName: "snippetEditorSheet"
    visible: shown
    onClosed: popup.dismissed()

    contentItem: Loader {
        active: popup.shown
        sourceComponent: SnippetEditor {
            snippet: popup.snippet
            onDismiss: popup.close()
        }
    }
}
