import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A dialog of the app, over its window: drawn in the window's look (and again when the look
// changes while it is open), over the window dimmed, and it takes the keyboard when it opens:
// its first field (`initialFocus`) has the focus, Escape closes it and Return presses
// `defaultButton`, or accepts the dialog with `returnAccepts` (an alert with only OK). A dialog
// with neither, such as one whose main button destroys something, leaves Return alone.
Dialog {
    id: dialog

    // The field that has the focus when the dialog opens; none: the dialog itself.
    property Item initialFocus: null
    // The button Return presses while it is enabled.
    property var defaultButton: null
    property bool returnAccepts: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape

    // A footer of dialog buttons keeps the order of the app's sheets whatever the desktop's own
    // habit: the cancelling button first, the confirming one at the trailing end. A confirming
    // button that destroys something takes the AcceptRole (drawn destructive): every layout puts
    // the DestructiveRole, a "Don't Save" beside the confirming one, before the cancelling button.
    onFooterChanged: {
        if (footer instanceof DialogButtonBox)
            footer.buttonLayout = DialogButtonBox.GnomeLayout
    }
    Component.onCompleted: {
        if (footer instanceof DialogButtonBox)
            footer.buttonLayout = DialogButtonBox.GnomeLayout
    }

    onOpened: {
        if (initialFocus)
            initialFocus.forceActiveFocus()
        else
            contentItem.forceActiveFocus()
    }

    palette.window: Env.colors.window
    palette.windowText: Env.colors.windowText
    palette.base: Env.colors.base
    palette.alternateBase: Env.colors.alternateBase
    palette.text: Env.colors.windowText
    palette.button: Env.colors.button
    palette.buttonText: Env.colors.buttonText
    palette.highlight: Env.colors.highlight
    palette.highlightedText: Env.colors.highlightedText
    palette.placeholderText: Env.colors.placeholderText
    palette.light: Env.colors.light
    palette.midlight: Env.colors.midlight
    palette.mid: Env.colors.mid
    palette.dark: Env.colors.darkShade
    palette.shadow: Env.colors.shadow
    // The roles above set every state alike: a disabled control reads fainter, as it should.
    palette.disabled.windowText: Env.colors.tertiaryText
    palette.disabled.text: Env.colors.tertiaryText
    palette.disabled.buttonText: Env.colors.tertiaryText
    palette.disabled.placeholderText: Env.colors.quaternaryText

    background: Rectangle {
        radius: 8
        color: Env.colors.windowBackground
        border.width: 0.5
        border.color: Env.colors.separator
    }

    // The controls already inside, its buttons among them, take a look that changes while the
    // dialog is open.
    property LookPalette contentLook: LookPalette {
        target: dialog.contentItem
    }
    property LookPalette headerLook: LookPalette {
        target: dialog.header
    }
    property LookPalette footerLook: LookPalette {
        target: dialog.footer
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Env.dark ? 0.5 : 0.3)
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.opened && (dialog.defaultButton !== null ? dialog.defaultButton.enabled && dialog.defaultButton.visible
                                                                 : dialog.returnAccepts)
        onActivated: dialog.defaultButton !== null ? dialog.defaultButton.clicked() : dialog.accept()
    }
}
