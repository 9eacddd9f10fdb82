import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess

// One group of a form: a header, its rows on a card, and a footer under the card. The card folds
// away when no row is visible; it never hides itself, since hiding it would hide its rows too and
// keep it hidden once the section shows again.
ColumnLayout {
    id: section

    property string header
    property string footer
    default property alias rows: body.data

    Layout.fillWidth: true
    spacing: 5

    Label {
        objectName: "sectionHeader"
        Layout.fillWidth: true
        Layout.leftMargin: 6
        text: section.header
        textFormat: Text.PlainText
        visible: section.header.length > 0
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Env.colors.secondaryText
        wrapMode: Text.Wrap
    }

    Rectangle {
        readonly property bool hasRows: body.visibleChildren.length > 0

        Layout.fillWidth: true
        implicitHeight: hasRows ? body.implicitHeight + 20 : 0
        opacity: hasRows ? 1 : 0
        radius: 8
        color: Env.colors.card
        border.color: Env.colors.separator
        border.width: 1

        ColumnLayout {
            id: body

            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
        }
    }

    Label {
        objectName: "sectionFooter"
        Layout.fillWidth: true
        Layout.leftMargin: 6
        Layout.rightMargin: 6
        text: section.footer
        textFormat: Text.PlainText
        visible: section.footer.length > 0
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: Env.colors.secondaryText
    }
}
