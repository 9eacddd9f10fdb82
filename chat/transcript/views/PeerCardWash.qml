import QtQuick
import Vantle.Ui

// The fill and border of a card in the colour of the other chat's server: a faint wash inside a
// thin line of the same colour, a little stronger in the dark appearance. A neutral card (no
// colour known) lies on a soft grey instead.
Rectangle {
    property color tint: Env.colors.accent
    property bool neutral: false

    color: neutral ? Env.colors.faded(Env.colors.quaternaryText, 0.5) : Qt.rgba(tint.r, tint.g, tint.b, Env.dark ? 0.14 : 0.08)
    border.width: neutral ? 0 : 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, Env.dark ? 0.4 : 0.3)
}
