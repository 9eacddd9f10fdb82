import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Controls

// The draft chat's row in the sidebar: "New chat", and below it what has been typed while the
// draft is not on screen.
RowLayout {
    id: row

    // The draft's SessionModel.
    property QtObject draft

    spacing: 6

    DraftViewsModel {
        id: views

        draft: row.draft
    }

    Symbol {
        Layout.alignment: Qt.AlignTop
        name: "square.and.pencil"
        size: 14
        color: Env.colors.accent
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        Label {
            objectName: "draftRowTitle"
            text: qsTr("New chat")
        }

        Label {
            objectName: "draftPreview"
            Layout.fillWidth: true
            visible: text.length > 0
            text: views.preview
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 11
            color: Env.colors.secondaryText
        }
    }
}
