import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// A sidebar menu's item: the symbol's place kept on every item (empty where it has none) and the
// key letter at the trailing end, so that titles and keys each form a column, submenus included.
MenuItem {
    id: menuItem

    // The title as shown (the item's text may have its ampersands doubled for the mnemonics).
    property string title: text
    property string symbol
    property string key
    property bool destructive: false
    // The title's and symbol's colour: on the highlight the highlight's own text colour, so that a
    // destructive item's red never stands on it.
    readonly property color ink: highlighted && enabled ? palette.highlightedText
                                 : destructive ? Look.destructiveColor
                                 : enabled ? Env.colors.text : Env.colors.tertiaryText

    contentItem: RowLayout {
        spacing: 8

        Item {
            objectName: "entrySymbol"
            Layout.preferredWidth: 13
            Layout.preferredHeight: 13

            Symbol {
                anchors.centerIn: parent
                name: menuItem ? menuItem.symbol : ""
                size: 13
                visible: menuItem !== null && menuItem.symbol.length > 0
                color: menuItem ? menuItem.ink : Env.colors.text
            }
        }

        Label {
            objectName: "entryTitle"
            Layout.fillWidth: true
            // Never a pixel short of its text: a width rounded down clipped the title's last letter.
            Layout.minimumWidth: Math.ceil(implicitWidth)
            text: menuItem ? menuItem.title : ""
            textFormat: Text.PlainText
            color: menuItem ? menuItem.ink : Env.colors.text
        }

        Label {
            objectName: "entryKey"
            Layout.leftMargin: 16
            Layout.minimumWidth: 24
            horizontalAlignment: Text.AlignRight
            text: !menuItem ? "" : menuItem.key === "delete" ? qsTr("Del") : menuItem.key.toUpperCase()
            textFormat: Text.PlainText
            visible: menuItem !== null && menuItem.key.length > 0
            // The menu may be going while its items still draw: no item, the plain colour.
            color: menuItem && menuItem.highlighted && menuItem.enabled ? menuItem.palette.highlightedText
                                                                        : Env.colors.secondaryText
        }

        // Clear of a submenu's arrow.
        Item {
            visible: menuItem !== null && menuItem.subMenu !== null
            Layout.preferredWidth: menuItem && menuItem.arrow ? menuItem.arrow.width : 0
        }
    }
}
