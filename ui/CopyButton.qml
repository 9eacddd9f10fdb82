import QtQuick
import QtQuick.Controls
import Vantle.Ui

// Copies `text` for the user to paste elsewhere, and says "Copied" for two seconds. A sensitive
// text is marked for clipboard managers and taken off the clipboard after a minute.
Item {
    id: root

    property string title
    property string text
    property bool sensitive: false
    readonly property alias copied: feedback.copied

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    CopyFeedback {
        id: feedback

        title: root.title
    }

    Button {
        id: button

        objectName: "copyButton"
        anchors.fill: parent
        onClicked: {
            Clipboard.copy(root.text, root.sensitive)
            feedback.noteCopied()
        }

        contentItem: SymbolLabel {
            objectName: "label"
            title: feedback.text
            systemImage: feedback.symbol
            color: button.palette.buttonText
            font: button.font
        }
    }
}
