import QtQuick
import Vantle.Ui

// A pane's background: the window background of the theme, edge to edge.
Rectangle {
    color: Env.colors.windowBackground
}
