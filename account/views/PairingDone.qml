import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// The page after a device joined the account or was added: a green mark, what happened, and Done.
ColumnLayout {
    id: done

    property string title
    property string detail
    signal finished()

    spacing: 0

    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.margins: 32
        spacing: 14

        Symbol {
            Layout.alignment: Qt.AlignHCenter
            name: "checkmark.circle.fill"
            size: 56
            color: Env.colors.green
        }
        Label {
            objectName: "doneTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: done.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "doneDetail"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: done.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Env.colors.secondaryText
        }
    }

    SheetButtons {
        Layout.fillWidth: true
        Layout.margins: 12
        cancelTitle: ""
        confirmTitle: qsTr("Done")
        onConfirmed: done.finished()
        onCancelled: done.finished()
    }
}
