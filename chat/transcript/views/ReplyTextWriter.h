#pragma once

// Writes a reply's attributed text into a text document at a cursor: fonts, weights, italics, code
// spans, struck-through text, colours resolved for the appearance, links, paragraph spacing and tab
// stops, the bars of quoted paragraphs (as block properties) and inline symbols as pictures. The
// fillers of a reply's text runs and of its tables' cells both write through it.

#include <QColor>
#include <QList>
#include <QTextFormat>

#include <memory>

class AttributedText;
class QTextCursor;

// A writer is made for one update of a document, with the appearance to resolve colours for. It
// makes each format once for the attributes that decide it, so the document takes the same
// format again without comparing it field by field.
class ReplyTextWriter {
public:
    // Block properties that carry a quoted paragraph's bars (their x positions) and the bars that
    // go on into the next paragraph.
    static constexpr int barsProperty = QTextFormat::UserProperty + 1;
    static constexpr int goesOnProperty = QTextFormat::UserProperty + 2;

    ReplyTextWriter(bool dark, const QColor &text, const QColor &secondary, const QColor &link, const QColor &accent);
    ~ReplyTextWriter();
    ReplyTextWriter(const ReplyTextWriter &) = delete;
    ReplyTextWriter &operator=(const ReplyTextWriter &) = delete;

    // Writes `text` from its character `from` on at the cursor. True when it wrote a quoted
    // paragraph.
    bool write(QTextCursor &cursor, const AttributedText &text, qsizetype from);

private:
    struct Formats;

    bool m_dark = false;
    QColor m_text, m_secondary, m_link, m_accent;
    std::unique_ptr<Formats> m_formats;
};
