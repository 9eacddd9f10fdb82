import QtQuick
import Vantle.ServerAccess
import Vantle.Window

// This device's login-password prompt over this window, when the check began to ask while the
// person was in it; a main window also takes the asks no window was in front for. Made the first
// time it is wanted.
Loader {
    id: host

    // A main window's: it shows the asks that began with no window of the app in front.
    property bool takesTheRest: false
    readonly property bool wanted: Windows.ownerCheck !== null && Windows.ownerCheck.asking
                                   && (Windows.promptWindow === Window.window
                                       || (takesTheRest && Windows.promptWindow === null))

    active: false
    onWantedChanged: if (wanted) active = true
    Component.onCompleted: if (wanted) active = true
    sourceComponent: OwnerPasswordPrompt {
        check: Windows.ownerCheck
        visible: host.wanted
    }
}
