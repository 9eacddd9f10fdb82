import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A sheet over one web tab: the tab's page dimmed and out of reach of the pointer, the sheet's
// card in the middle. The rest of the window stays usable.
Item {
    id: frame

    property bool shown: false
    // The sheet inside (a SheetChrome); the card takes its size.
    default property Item sheet
    // Called once the sheet shows, to hand the keyboard to its first field.
    signal opened()
    // The sheet went: the keyboard goes back to the page.
    signal closed()

    visible: shown
    z: 3

    onShownChanged: shown ? Qt.callLater(frame.opened) : frame.closed()
    onSheetChanged: placeSheet()
    Component.onCompleted: placeSheet()

    function placeSheet() {
        if (!sheet)
            return
        sheet.parent = card
        sheet.anchors.fill = card
    }

    Rectangle {
        objectName: "tabSheetDim"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, Env.dark ? 0.45 : 0.25)
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }

    Rectangle {
        id: card

        objectName: "tabSheetCard"
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(12, Math.round((parent.height - height) / 3))
        width: Math.min(frame.sheet ? frame.sheet.implicitWidth : 0, frame.width - 24)
        height: frame.sheet ? frame.sheet.implicitHeight : 0
        radius: 10
        color: Env.colors.windowBackground
        border.width: 0.5
        border.color: Env.colors.separator
    }
}
