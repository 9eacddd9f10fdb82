import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Composer
import Vantle.ChatWindow

// What stands under the transcript: the archived bar for an archived chat, else the composer.
// The bar for a server whose AI is off comes with the server set-up views.
Item {
    id: underTranscript

    required property ChatViewModel viewModel

    // Named apart from the composer view's own `bar`, which would hide it inside that view.
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Loader {
        id: loader

        width: underTranscript.width
        sourceComponent: underTranscript.viewModel.bottomBar === "archived" ? archived
                       : underTranscript.viewModel.bottomBar === "composer" && underTranscript.viewModel.composer ? composer : null
    }

    Component {
        id: composer

        ComposerBarView {
            objectName: "composer"
            width: underTranscript.width
            bar: underTranscript.viewModel.composer
        }
    }

    Component {
        id: archived

        ArchivedBar {
            width: underTranscript.width
            viewModel: underTranscript.viewModel
        }
    }
}
