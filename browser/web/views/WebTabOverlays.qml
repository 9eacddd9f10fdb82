import QtQuick
import Vantle.Web

// What lies over a web tab's page: the page's own dialogs and the HTTP sign-in it asks for (the
// tab view draws a failure to load itself).
Item {
    id: overlays

    property WebTab tab: null

    objectName: "webTabOverlays"
    z: 2

    function givePageTheKeyboard() {
        if (tab && tab.view && tab.view.visible)
            tab.view.forceActiveFocus()
    }

    PageDialogSheet {
        anchors.fill: parent
        presenter: overlays.tab ? overlays.tab.dialogs : null
        onClosed: overlays.givePageTheKeyboard()
    }

    WebSignInSheet {
        anchors.fill: parent
        shown: overlays.tab !== null && overlays.tab.signingIn
        place: overlays.tab ? overlays.tab.signInPlace : ""
        realm: overlays.tab ? overlays.tab.signInRealm : ""
        failed: overlays.tab !== null && overlays.tab.signInFailed
        insecure: overlays.tab !== null && overlays.tab.signInInsecure
        savedUser: overlays.tab ? overlays.tab.signInSavedUser : ""
        onSignIn: (user, password, remember) => overlays.tab.answerSignIn(user, password, remember)
        onCancelled: overlays.tab.declineSignIn()
        onClosed: overlays.givePageTheKeyboard()
    }
}
