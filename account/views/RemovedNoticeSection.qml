import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// The notice left after this device was removed from the account, or the account was deleted,
// on another device: shown while the page or sheet that holds it stays on screen, and never again
// (leaving the screen clears the notice and its stored value, whatever it holds by then).
FormSection {
    id: section

    visible: prompts.removedNotice.length > 0

    AccountPrompts {
        id: prompts
    }

    SymbolLabel {
        objectName: "removedNoticeText"
        Layout.fillWidth: true
        systemImage: "exclamationmark.triangle.fill"
        title: prompts.removedNotice
        color: Env.colors.orange
    }

    Component.onDestruction: prompts.dismissRemovedNotice()
}
