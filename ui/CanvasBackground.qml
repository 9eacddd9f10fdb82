import QtQuick
import Vantle.Ui

// The background behind scrolling content (forms, lists, pages): the canvas surface. Whether the
// content's own background is to be hidden is in hidesScrollBackground.
Rectangle {
    readonly property bool hidesScrollBackground: Env.colors.hidesScrollBackground

    color: Env.colors.canvas
}
