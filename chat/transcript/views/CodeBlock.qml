import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Reply
import Vantle.Transcript

// A fenced code block of a reply as a card: a header with the language, the fence's caption and
// capsule buttons (Show All when lines were cut, Run in Terminal for a shell command that may run
// from this chat, Copy), then the code in the code font, cut to its budget of lines and bytes.
// Plain-text blocks wrap; other code keeps its lines whole and scrolls sideways when a line is too
// long. While a tall block scrolls past the top of the view its header slides down with it until
// only 72 points of the block remain. A context menu copies the code.
Rectangle {
    id: block

    // The code and the fence's whole info string, held by the block's data alone: a binding that
    // handed them on would copy the whole code into the script engine for every block made.
    property alias code: codeData.code
    property alias info: codeData.info
    // The code as a string or as the MarkdownText a reply's data hands on.
    property alias source: codeData.source
    // The title of the Show All sheet.
    property string title: qsTr("Code")
    property bool keepTail: false
    // When above 0, the code scrolls both ways within this height.
    property real maxHeight: 0
    property int maxLines: 200
    property int maxBytes: 16000
    property TranscriptContext context
    property var marks: null
    // The block's find leaf.
    property string blockKey: Env.markdownBlockKey
    // The view that scrolls the transcript; found among the parents when not given.
    property Flickable scrollView: null
    readonly property real headerOffset: sticky.offset
    readonly property alias codeData: codeData
    // The environment, read once for the whole card.
    readonly property SceneColors colors: Env.colors
    readonly property bool selectable: Env.transcriptSelectable
    readonly property real codePixelSize: Math.round(MarkdownFonts.codeFont(Env.markdownZoom).pixelSize)
    readonly property real chatTextScale: Env.chatTextScale
    // The context menu, made the first time it opens.
    property Menu contextMenu: null

    implicitHeight: header.implicitHeight + codeArea.height
    color: colors.card
    radius: 8
    clip: true

    StickyHeader {
        id: sticky

        block: block
        scrollView: block.scrollView
    }

    CodeBlockData {
        id: codeData

        keepTail: block.keepTail
        maxLines: block.maxLines
        maxBytes: block.maxBytes
        context: block.context
    }

    Rectangle {
        id: header

        objectName: "codeHeader"
        width: parent.width
        y: block.headerOffset
        z: 1
        implicitHeight: Math.max(36, buttons.implicitHeight)
        height: implicitHeight
        color: block.headerOffset > 0 ? block.color : "transparent"
        readonly property bool iconsOnly: codeData.iconsOnly(width)
        Env.capsuleIconsOnly: iconsOnly

        Text {
            id: language

            objectName: "codeLanguage"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, buttons.x - x - 8))
            visible: codeData.language.length > 0
            text: codeData.language
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Look.scaledFont("callout", block.chatTextScale).pixelSize
            color: block.colors.secondaryText
        }

        Row {
            id: buttons

            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            // The caption shrinks first.
            readonly property real captionRoom: header.width - 12 - 8 - 6 - (language.visible ? language.implicitWidth : 0)
                                                - (showAll.visible ? showAll.implicitWidth + 8 : 0)
                                                - (run.visible ? run.implicitWidth + 8 : 0) - copy.implicitWidth - 8

            // The caption and the capsules a block shows only at times are made when they show:
            // a long chat holds many blocks, and most of them show neither.
            Loader {
                id: caption

                anchors.verticalCenter: parent.verticalCenter
                active: codeData.caption.length > 0
                visible: active
                width: active ? Math.max(24, Math.min(implicitWidth, buttons.captionRoom)) : 0
                sourceComponent: FenceCaption {
                    objectName: "codeCaption"
                    text: codeData.caption
                }
            }

            Loader {
                id: showAll

                anchors.verticalCenter: parent.verticalCenter
                active: codeData.hiddenLines > 0
                visible: active
                sourceComponent: ShowAllButton {
                    objectName: "codeShowAll"
                    lines: codeData.totalLines
                    title: block.title
                    capsule: true
                    full: function() { return block.code }
                }
            }

            Loader {
                id: run

                anchors.verticalCenter: parent.verticalCenter
                active: codeData.canRun
                visible: active
                sourceComponent: RunInTerminalButton {
                    objectName: "codeRun"
                    codeData: block.codeData
                    colors: block.colors
                    iconsOnly: header.iconsOnly
                }
            }

            CodeCopyButton {
                id: copy

                objectName: "codeCopy"
                anchors.verticalCenter: parent.verticalCenter
                source: codeData
                colors: block.colors
                iconsOnly: header.iconsOnly
            }
        }

        // The shade under a header that slides with a tall block, made while it shows.
        Loader {
            anchors.top: parent.bottom
            width: parent.width
            height: Math.min(10, block.headerOffset)
            active: block.headerOffset > 0
            sourceComponent: Rectangle {
                gradient: Gradient {
                    GradientStop { position: 0; color: block.color }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
        }
    }

    // The code; in a flickable only while it scrolls: most blocks' lines fit the block.
    Item {
        id: codeArea

        objectName: "codeArea"
        y: header.implicitHeight
        width: parent.width
        readonly property bool scrollsBothWays: block.maxHeight > 0
        readonly property real textHeight: edit.implicitHeight
        readonly property real contentWidth: edit.wraps ? width : Math.max(width, Math.ceil(edit.contentWidth) + edit.leftPadding + edit.rightPadding)
        readonly property bool scrolls: scrollsBothWays || contentWidth > width
        // The flickable that scrolls the code, while it scrolls.
        readonly property Flickable scroller: scrolling.item
        height: scrollsBothWays ? Math.min(textHeight, block.maxHeight)
                                : textHeight + (scroller && scroller.horizontalBar ? scroller.horizontalBar.height : 0)

        Loader {
            id: scrolling

            anchors.fill: parent
            active: codeArea.scrolls
            sourceComponent: Flickable {
                id: flickable

                objectName: "codeScroller"
                readonly property Item horizontalBar: sidewaysBar.item
                contentWidth: codeArea.contentWidth
                contentHeight: codeArea.textHeight
                interactive: contentWidth > width || contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: codeArea.scrollsBothWays ? Flickable.HorizontalAndVerticalFlick : Flickable.HorizontalFlick
                clip: true
                Component.onCompleted: if (codeArea.scrollsBothWays && block.keepTail) contentY = Math.max(0, contentHeight - height)

                // The scroll bars are made only for code that scrolls that way, and given to the
                // flickable as they are made. They stand on the flickable itself, not in its
                // content, which would scroll them.
                Loader {
                    id: sidewaysBar

                    active: flickable.contentWidth > flickable.width
                    onItemChanged: flickable.ScrollBar.horizontal = item
                    sourceComponent: ScrollBar {
                        parent: flickable
                        policy: ScrollBar.AlwaysOn
                    }
                }

                Loader {
                    active: codeArea.scrollsBothWays
                    onItemChanged: flickable.ScrollBar.vertical = item
                    sourceComponent: ScrollBar {
                        parent: flickable
                        policy: flickable.contentHeight > flickable.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }
                }
            }
        }

        // A transcript text (selectable while the row allows it, find's matches marked under its
        // leaf), read from the block's environment rather than one of its own.
        TextEdit {
            id: edit

            objectName: "codeText"
            readonly property alias highlighter: highlighter
            readonly property bool wraps: wrapMode !== TextEdit.NoWrap
            // In the flickable while the code scrolls, else in the code's area.
            parent: codeArea.scroller ? codeArea.scroller.contentItem : codeArea
            // Always given a width, so that the text edit never works out a natural width of its
            // own: that lays the code out twice more each time it changes. The width of its
            // lines is the content width of the layout made at the given width.
            width: codeArea.contentWidth
            leftPadding: 10
            rightPadding: 10
            topPadding: 2
            bottomPadding: 10
            readOnly: true
            selectByMouse: block.selectable
            activeFocusOnPress: block.selectable
            textFormat: TextEdit.PlainText
            wrapMode: codeData.plainText && !codeArea.scrollsBothWays ? TextEdit.Wrap : TextEdit.NoWrap
            font.family: Look.fixedFontFamily
            font.pixelSize: block.codePixelSize
            color: block.colors.text
            selectionColor: block.colors.highlight
            selectedTextColor: block.colors.highlightedText

            FindHighlighter {
                id: highlighter

                document: edit.textDocument
                marks: block.marks
                leaf: block.blockKey
                matchColor: block.colors.findMatch
                currentColor: block.colors.findCurrent
            }

            // A long code is laid out a slice of lines at a time.
            PlainTextFill {
                objectName: "codeFill"
                document: edit.textDocument
                text: codeData.shown
            }
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: {
            if (!block.contextMenu)
                block.contextMenu = contextMenuComponent.createObject(block)
            block.contextMenu.popup()
        }
    }

    Component {
        id: contextMenuComponent

        Menu {
            MenuItem {
                objectName: "copyCodeItem"
                text: qsTr("Copy Code")
                icon.source: "qrc:/symbols/icons/copy.svg"
                onTriggered: codeData.copy()
            }
        }
    }
}
