#pragma once

// Writes a reply's attributed text into a text document at a cursor: fonts, weights, italics, code
// spans, struck-through text, colours resolved for the appearance, links, paragraph spacing and tab
// stops, the bars of quoted paragraphs (as block properties) and inline symbols as pictures. The
// fillers of a reply's text runs and of its tables' cells both write through it.

#include <QColor>
#include <QTextFormat>

class AttributedText;
class QTextCursor;

// A writer is made for one update of a document, with the appearance to resolve colours for.
class ReplyTextWriter {
public:
    // Block properties that carry a quoted paragraph's bars (their x positions) and the bars that
    // go on into the next paragraph.
    static constexpr int barsProperty = QTextFormat::UserProperty + 1;
    static constexpr int goesOnProperty = QTextFormat::UserProperty + 2;

    bool dark = false;
    QColor textColor, secondaryColor, linkColor, accentColor;

    // Writes `text` from its character `from` on at the cursor. True when it wrote a quoted
    // paragraph.
    bool write(QTextCursor &cursor, const AttributedText &text, qsizetype from);
};
