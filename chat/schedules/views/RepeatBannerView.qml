import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// The banner over a chat's composer while the chat repeats a message: when it repeats (or that it
// is paused) and the message; clicking it opens the repeat editor below it.
AbstractButton {
    id: banner

    // A RepeatBanner.
    required property QtObject model

    objectName: "repeatBanner"
    visible: model.shown
    implicitHeight: model.shown ? row.implicitHeight + 12 : 0
    implicitWidth: row.implicitWidth + 20
    hoverEnabled: true
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: qsTr("Change, pause or stop the repeat")
    onClicked: model.edit()

    background: Rectangle {
        radius: 9
        color: Qt.rgba(Env.colors.accent.r, Env.colors.accent.g, Env.colors.accent.b, banner.hovered ? 0.12 : 0.08)
    }

    contentItem: Item {
        RowLayout {
            id: row

            x: 10
            y: 6
            width: parent.width - 20
            spacing: 6

            Symbol {
                objectName: "repeatBannerSymbol"
                name: banner.model.symbol
                size: 11
                color: banner.model.paused ? Env.colors.secondaryText : Env.colors.accent
            }
            Label {
                objectName: "repeatBannerTitle"
                Layout.fillWidth: false
                text: banner.model.title
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Medium
                maximumLineCount: 1
            }
            Label {
                objectName: "repeatBannerDetail"
                Layout.fillWidth: true
                text: banner.model.detail
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Env.colors.secondaryText
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Symbol {
                name: "chevron.right"
                size: 9
                color: Env.colors.tertiaryText
            }
        }
    }

    Popover {
        id: popover

        objectName: "repeatEditorPopover"
        anchorItem: banner
        preferredEdge: "bottom"
        padding: 0
        width: 380
        visible: banner.model.editor !== null
        onClosed: banner.model.closeEditor()

        contentItem: Loader {
            active: banner.model.editor !== null
            sourceComponent: RepeatEditorView {
                editor: banner.model.editor
                onDismiss: banner.model.closeEditor()
            }
        }
    }
}
