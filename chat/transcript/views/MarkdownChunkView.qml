import QtQuick
import Vantle.Ui
import Vantle.Transcript

// One chunk of a reply's Markdown: its blocks from the shared block cache, 12 points apart.
MarkdownBlocks {
    property string chunk

    source: chunk
    spacing: 12
}
