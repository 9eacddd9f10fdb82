import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Snippets

// The fill-in sheet over the window, up while `shown`: `done` carries the values when the user
// confirms, then the sheet closes; `dismissed` follows every close.
SheetPopup {
    id: popup

    property bool shown: false
    property var snippet: ({})
    signal done(var values)
    signal dismissed()

    objectName: "snippetFillSheet"
    visible: shown
    onClosed: popup.dismissed()

    contentItem: Loader {
        active: popup.shown
        sourceComponent: SnippetFillView {
            snippet: popup.snippet
            onDone: values => popup.done(values)
            onDismiss: popup.close()
        }
    }
}
