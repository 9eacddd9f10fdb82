import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// The alert, confirmation, prompt or leave question a web page asks for, over its tab: the
// asking origin as the title, the page's message as plain text, a one-line field for a prompt,
// and the buttons of the request shown (the presenter holds the rest back until this one is
// answered).
TabSheet {
    id: frame

    // The tab's PageDialogPresenter.
    property QtObject presenter: null
    readonly property var buttons: presenter ? presenter.buttons : []

    objectName: "pageDialogSheet"
    shown: presenter !== null && presenter.showing
    onOpened: if (frame.presenter && frame.presenter.hasField) field.forceActiveFocus()

    SheetChrome {
        id: chrome

        title: frame.presenter ? frame.presenter.title : ""
        sheetWidth: 400
        minimumHeight: 140

        ColumnLayout {
            spacing: 12

            Label {
                objectName: "pageDialogMessage"
                Layout.fillWidth: true
                Layout.leftMargin: Look.sheetTitleSidePadding
                Layout.rightMargin: Look.sheetTitleSidePadding
                Layout.topMargin: 6
                text: frame.presenter ? frame.presenter.message : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 20
                elide: Text.ElideRight
                visible: text.length > 0
            }

            TextField {
                id: field

                objectName: "pageDialogField"
                Layout.preferredWidth: 260
                Layout.preferredHeight: 24
                Layout.leftMargin: Look.sheetTitleSidePadding
                visible: frame.presenter !== null && frame.presenter.hasField
                text: frame.presenter ? frame.presenter.fieldText : ""
                selectByMouse: true
                onTextEdited: frame.presenter.fieldText = text
            }

            SheetButtons {
                objectName: "pageDialogButtons"
                Layout.fillWidth: true
                Layout.margins: 12
                confirmTitle: frame.buttons.length > 0 ? frame.buttons[0] : ""
                cancelTitle: frame.buttons.length > 1 ? frame.buttons[1] : ""
                cancelEnabled: frame.shown
                onConfirmed: frame.presenter.press(0)
                onCancelled: frame.presenter.press(1)
            }
        }
    }
}
