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
    property real scale: 1
    property color symbolColor: Env.colors.accent
    property color primaryColor: Env.colors.text
    property color secondaryColor: Env.colors.secondaryText

    spacing: 6

    DraftViewsModel {
        id: views

        draft: row.draft
        followsApp: row.draft === null
    }

    Symbol {
        Layout.alignment: Qt.AlignTop
        name: "square.and.pencil"
        size: 14 * row.scale
        color: row.symbolColor
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        Label {
            objectName: "draftRowTitle"
            text: qsTr("New chat")
            color: row.primaryColor
            font.pixelSize: Look.scaledFont("body", row.scale).pixelSize
        }

        Label {
            objectName: "draftPreview"
            Layout.fillWidth: true
            visible: text.length > 0
            text: views.preview
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Look.scaledFont("caption", row.scale).pixelSize
            color: row.secondaryColor
        }
    }
}
