import QtQuick
import QtQuick.Controls
import Vantle.Ui

// Sizes the sidebar by the stored sidebar size: its rows take the chosen size, and a small or
// large row size sets the sidebar scale inside; medium rows leave it as inherited.
Control {
    id: sizing

    readonly property string rowSize: DisplaySizes.sidebarRowSize

    padding: 0
    Env.sidebarScale: DisplaySizes.sidebarScaled ? DisplaySizes.sidebarScale : undefined
}
