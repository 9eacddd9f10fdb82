import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A borderless button of the files screens: a symbol, and its title beside it unless `iconOnly`;
// the help text (the title when none) as its tooltip.
Button {
    id: button

    property string symbol
    property bool iconOnly: false
    property string help
    property bool destructive: false
    readonly property color tint: !enabled ? Env.colors.tertiaryText : destructive ? Env.colors.red : Env.colors.text

    flat: true
    // As wide as what it shows: the style's background would make every button 80 points wide.
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(24, implicitContentHeight + topPadding + bottomPadding)
    padding: 4
    horizontalPadding: 6
    Accessible.name: text
    ToolTip.visible: hovered && ToolTip.text.length > 0
    ToolTip.text: help.length > 0 ? help : text
    ToolTip.delay: 600

    contentItem: Row {
        spacing: 5

        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            size: 14
            color: button.tint
            visible: button.symbol.length > 0
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            visible: !button.iconOnly
            text: button.text
            textFormat: Text.PlainText
            color: button.tint
        }
    }
}
