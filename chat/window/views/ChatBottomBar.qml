import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Composer
import Vantle.ChatWindow

// What stands under the transcript: the archived bar for an archived chat, else the composer.
// The bar for a server whose AI is off comes with the server set-up views.
Item {
    id: bar

    required property ChatViewModel viewModel

    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Loader {
        id: loader

        width: bar.width
        sourceComponent: bar.viewModel.bottomBar === "archived" ? archived
                       : bar.viewModel.bottomBar === "composer" && bar.viewModel.composer ? composer : null
    }

    Component {
        id: composer

        ComposerBarView {
            objectName: "composer"
            width: bar.width
            bar: bar.viewModel.composer
        }
    }

    Component {
        id: archived

        ArchivedBar {
            width: bar.width
            viewModel: bar.viewModel
        }
    }
}
