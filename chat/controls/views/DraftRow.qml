import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Controls

// The draft chat's row in the sidebar: "New chat", and below it what has been typed while the
// draft is not on screen.
RowLayout {
    id: row

    // The draft's SessionModel; none follows the app's draft.
    property QtObject draft
    property real rowScale: 1
    property color symbolColor: Env.colors.accent
    property color primaryColor: Env.colors.text
    property color secondaryColor: Env.colors.secondaryText

    spacing: 8

    DraftViewsModel {
        id: views

        draft: row.draft
        followsApp: row.draft === null
    }

    // As wide as the chat rows' marks and centred on the title's line, so the draft's title starts
    // where theirs do.
    Symbol {
        Layout.alignment: Qt.AlignTop
        Layout.leftMargin: 2 * row.rowScale
        Layout.rightMargin: 2 * row.rowScale
        Layout.topMargin: Math.max(0, (title.implicitHeight - implicitHeight) / 2)
        name: "square.and.pencil"
        size: 12 * row.rowScale
        color: row.symbolColor
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        Label {
            id: title

            objectName: "draftRowTitle"
            // Filling the column lets the column fill the row, so no slack opens between the
            // symbol and the title.
            Layout.fillWidth: true
            text: qsTr("New chat")
            elide: Text.ElideRight
            color: row.primaryColor
            font.pixelSize: Look.scaledFont("body", row.rowScale).pixelSize
        }

        Label {
            objectName: "draftPreview"
            Layout.fillWidth: true
            visible: text.length > 0
            text: views.preview
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Look.scaledFont("caption", row.rowScale).pixelSize
            color: row.secondaryColor
        }
    }
}
