import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Forwards

// The main window's detail area for the chosen port forward: its page, or, when the forward or
// its server is gone, a placeholder that says so. Choosing another forward makes a fresh page.
Item {
    id: view

    // The app model (the engine's when not given).
    property var app: ForwardsEngine.app

    objectName: "forwardDetail"

    ForwardPageModel {
        id: pageModel
        app: view.app
    }

    // The forward shown; it changes only when another forward is chosen (or it goes), not with
    // every change of the page's texts.
    readonly property string shownForward: pageModel.available ? pageModel.forwardId : ""

    // One page per forward shown: its view state (the copy mark) starts afresh with each.
    Repeater {
        model: view.shownForward.length > 0 ? [view.shownForward] : []

        ForwardPage {
            width: view.width
            height: view.height
            page: pageModel
        }
    }

    ContentUnavailable {
        objectName: "forwardPlaceholder"
        anchors.centerIn: parent
        visible: !pageModel.available
        title: pageModel.placeholderTitle
        systemImage: "arrow.left.arrow.right"
        description: pageModel.placeholderDescription
    }
}
