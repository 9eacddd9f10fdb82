import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript

// One tool call of the agent as a bordered card: a header with the symbol of the call's kind, what
// it is about and whether it runs, ended or failed; a click opens it to show the whole command, the
// output, the file changes and the fetch of an output the daemon shortened. Pictures the call made
// show under the header, open or not. The open state is shared through the context when it keeps
// one (find in chat opens cards), else the card's own.
Rectangle {
    id: card

    property var item
    property var values: ({})
    property var marks: null
    property TranscriptContext context
    property bool ownExpanded: false
    readonly property string callId: values.id || ""
    readonly property bool expanded: context && context.sharesOpenTools ? (context.openTools, context.isToolOpen(callId))
                                                                        : ownExpanded
    readonly property int calloutSize: Look.scaledFont("callout", Env.chatTextScale).pixelSize
    readonly property int captionSize: Look.scaledFont("caption", Env.chatTextScale).pixelSize
    // The card's parts read the environment through the card: an item that reads it holds an
    // environment of its own (and so do the items between it and the card), each told again of
    // every change, such as whether the row's text can be selected as it comes into sight.
    readonly property SceneColors colors: Env.colors

    function setExpanded(open) {
        if (context && context.sharesOpenTools)
            context.setToolOpen(callId, open)
        else
            ownExpanded = open
    }

    implicitHeight: column.implicitHeight + 20
    radius: 10
    color: "transparent"
    border.width: 1
    border.color: card.colors.quaternaryText
    antialiasing: true

    HoverHighlight {
        anchors.fill: parent
        radius: parent.radius
    }

    Column {
        id: column

        x: 10
        y: 10
        width: parent.width - 20
        spacing: 8

        AbstractButton {
            id: headerButton

            objectName: "toolHeader"
            width: parent.width
            padding: 0
            implicitHeight: headerRow.implicitHeight
            onClicked: card.setExpanded(!card.expanded)

            contentItem: Item {
                id: headerRow

                implicitHeight: Math.max(texts.implicitHeight, 18)

                Item {
                    id: symbolBox

                    width: 18
                    height: titleLabel.font.pixelSize * 1.3

                    Symbol {
                        objectName: "toolSymbol"
                        anchors.centerIn: parent
                        name: card.values.symbol || "wrench.and.screwdriver"
                        size: card.calloutSize + 1
                        color: card.colors.secondaryText
                    }
                }

                Column {
                    id: texts

                    x: symbolBox.width + 8
                    width: parent.width - x - 8 - statusBox.width - 8 - chevron.width
                    spacing: 2

                    HighlightedLabel {
                        id: titleLabel

                        objectName: "toolTitle"
                        width: parent.width
                        plainText: card.expanded ? (card.values.titleOpen || "") : (card.values.title || "")
                        marks: card.marks
                        leaf: "title"
                        colors: card.colors
                        maximumLineCount: card.expanded ? 100000 : 2
                        font.pixelSize: card.calloutSize
                    }

                    HighlightedLabel {
                        objectName: "toolSubtitle"
                        width: parent.width
                        visible: card.values.subtitle !== undefined && card.values.subtitle !== null
                        plainText: card.expanded ? (card.values.subtitleOpen || "") : (card.values.subtitle || "")
                        marks: card.marks
                        leaf: "sub"
                        colors: card.colors
                        maximumLineCount: card.expanded ? 100000 : 1
                        font.family: Look.fixedFontFamily
                        font.pixelSize: card.captionSize
                        color: card.colors.secondaryText
                    }
                }

                Item {
                    id: statusBox

                    x: parent.width - chevron.width - 8 - width
                    width: 16
                    height: symbolBox.height

                    Symbol {
                        objectName: "toolStatus"
                        anchors.centerIn: parent
                        visible: card.values.status !== "working"
                        name: card.values.status === "failed" ? "xmark.circle.fill" : "checkmark.circle.fill"
                        size: card.calloutSize + 1
                        color: card.values.status === "failed" ? card.colors.red : card.colors.green
                    }

                    // Made only while the call runs: most calls of a chat have ended.
                    Loader {
                        anchors.centerIn: parent
                        active: card.values.status === "working"
                        visible: active
                        sourceComponent: WorkingSpinner {
                            objectName: "toolSpinner"
                            font.pixelSize: card.calloutSize
                        }
                    }
                }

                Symbol {
                    id: chevron

                    objectName: "toolChevron"
                    x: parent.width - width
                    y: (symbolBox.height - height) / 2
                    name: "chevron.right"
                    size: card.captionSize
                    color: card.colors.tertiaryText
                    rotation: card.expanded ? 90 : 0

                    Behavior on rotation {
                        NumberAnimation { duration: Look.disclosureMilliseconds; easing.type: Easing.OutCubic }
                    }
                }
            }
        }

        // Made only for a call that made pictures.
        Loader {
            width: parent.width
            active: (card.values.images || []).length > 0
            visible: active
            sourceComponent: ChatImagesView {
                objectName: "toolImages"
                pictures: card.values.images || []
                context: card.context
            }
        }

        Loader {
            id: body

            width: parent.width
            active: card.expanded
            visible: active
            sourceComponent: openBody
        }
    }

    Component {
        id: openBody

        Column {
            spacing: 8

            ShowAllButton {
                objectName: "commandShowAll"
                visible: card.values.commandShowAllLines !== undefined && card.values.commandShowAllLines !== null
                lines: card.values.commandShowAllLines || 0
                title: qsTr("Command")
                capsule: false
                full: function() { return card.values.command || "" }
            }

            OutputTextView {
                objectName: "toolOutput"
                width: parent.width
                visible: card.values.hasOutput === true
                text: card.values.output || ""
                visibleLines: 16
                marks: card.marks
                leaf: "out"
            }

            Row {
                id: footer

                objectName: "toolFooter"
                visible: card.values.hasOutput === true
                anchors.right: parent.right
                spacing: 10

                WholeOutputButton {
                    objectName: "footerWholeOutput"
                    visible: card.values.footer === "wholeOutput"
                    seq: card.values.trimmedSeq
                    context: card.context
                }

                ShowAllButton {
                    objectName: "footerShowAll"
                    visible: card.values.footer === "showAll"
                    lines: card.values.outputLines || 0
                    title: card.values.title || ""
                    capsule: true
                    availableWidth: card.width / 2
                    full: function() { return card.values.output || "" }
                }

                CodeCopyButton {
                    objectName: "outputCopy"
                    copyText: card.values.output || ""
                }
            }

            Repeater {
                model: card.values.diffs || []

                delegate: DiffView {
                    required property var modelData
                    required property int index

                    objectName: "diff" + index
                    width: parent.width
                    diff: modelData
                    findLeaf: "d" + index
                    marks: card.marks
                }
            }

            Item {
                objectName: "fetchRow"
                visible: card.values.fetchRow === true
                width: parent.width
                height: visible ? fetch.implicitHeight : 0

                WholeOutputButton {
                    id: fetch

                    anchors.right: parent.right
                    seq: card.values.trimmedSeq
                    context: card.context
                }
            }
        }
    }
}
