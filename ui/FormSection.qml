import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// One section of a grouped form: an optional header, its rows on a card, an optional footer. The
// header is one line (elided when the form is narrow): a header that wraps takes its height from
// a width the section is given only while it lays itself out, and made in that pass it kept the
// height of a text wrapped at every letter, over the sections below, until the window was resized.
ColumnLayout {
    id: section

    property string header
    property string footer
    default property alias rows: card.data

    Layout.fillWidth: true
    Layout.leftMargin: 16
    Layout.rightMargin: 16
    spacing: 4

    Label {
        objectName: "header"
        Layout.fillWidth: true
        Layout.leftMargin: 8
        visible: section.header.length > 0
        text: section.header
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Env.colors.secondaryText
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    Rectangle {
        objectName: "card"
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 20
        radius: 8
        color: Env.colors.card
        border.width: 0.5
        border.color: Env.colors.separator

        ColumnLayout {
            id: card

            x: 12
            y: 10
            width: parent.width - 24
            spacing: 8
        }
    }

    Label {
        objectName: "footer"
        Layout.fillWidth: true
        Layout.leftMargin: 8
        visible: section.footer.length > 0
        text: section.footer
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Env.colors.secondaryText
        wrapMode: Text.Wrap
    }
}
