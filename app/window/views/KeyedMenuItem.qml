import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// A menu item that shows its keyboard shortcut at its trailing end, in the desktop's words
// ("Ctrl+Shift+N"), as desktop menus do.
MenuItem {
    id: item

    // The shortcut in Qt's portable form; empty for none.
    property string keys

    contentItem: RowLayout {
        spacing: 24

        Label {
            objectName: "itemTitle"
            Layout.fillWidth: true
            // Clear of the check mark of a checkable item.
            Layout.leftMargin: item.checkable && item.indicator ? item.indicator.width + item.spacing : 0
            text: item.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: item.font
            color: !item.enabled ? Env.colors.tertiaryText
                 : item.highlighted ? item.palette.highlightedText : item.palette.windowText
        }

        Label {
            objectName: "itemKeys"
            visible: text.length > 0
            text: item.keys
            textFormat: Text.PlainText
            font: item.font
            color: !item.enabled ? Env.colors.tertiaryText
                 : item.highlighted ? item.palette.highlightedText : item.palette.placeholderText
        }
    }
}
