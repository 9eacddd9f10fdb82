import QtQuick
import Vantle.Ui

// The chevron that folds and unfolds what a row lists: pointing right while folded, down while
// open.
Item {
    id: chevron

    property bool expanded: false
    property color color: Env.colors.secondaryText

    signal toggled(bool expanded)

    implicitWidth: 14
    implicitHeight: 14

    Symbol {
        anchors.centerIn: parent
        name: chevron.expanded ? "chevron.down" : "chevron.right"
        size: 10
        color: chevron.color
    }

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: chevron.toggled(!chevron.expanded)
    }

    Accessible.role: Accessible.Button
    Accessible.name: chevron.expanded ? qsTr("Collapse") : qsTr("Expand")
}
