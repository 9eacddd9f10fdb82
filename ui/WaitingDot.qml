import QtQuick
import Vantle.Ui

// The mark of an ask waiting for the person: a small orange dot (a chat tray's tab, a sidebar
// row of a page).
Rectangle {
    objectName: "waitingDot"
    width: 6
    height: 6
    radius: 3
    color: Env.colors.orange
    border.width: 1
    border.color: Env.colors.windowBackground
}
