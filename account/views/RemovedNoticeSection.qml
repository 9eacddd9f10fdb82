import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// The notice left after this computer was removed from the account, or the account was deleted,
// on another device: shown while the view that holds it stays on screen, and never again.
FormSection {
    id: section

    required property string notice
    // What lets the notice go: the account page or a sheet's form.
    required property var owner

    AccountNote {
        objectName: "removedNotice"
        text: section.notice
    }

    Component.onDestruction: owner.dismissRemovedNotice()
}
