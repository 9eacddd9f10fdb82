/*
 * Writes a run of diff lines into a text document, one block per line, and records where each
 * searchable text lies. The setters only store their value and call schedule, which gathers any
 * number of changes into one build from the event loop. build then rewrites the whole document and
 * refills the find segments, line kinds and line count, and built tells readers that these match
 * the text.
 */
#include "chat/transcript/views/DiffLinesDocument.h"

#include "chat/transcript/views/DiffData.h"
#include "chat/transcript/views/ValueRefs.h"

#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

DiffLinesDocument::DiffLinesDocument(QObject *parent) : QObject(parent) {}

QString DiffLinesDocument::lineText(const QString &text)
{
    // Gives an empty line one character to draw; build leaves such lines out of the find segments,
    // since that space is not part of the diff.
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

void DiffLinesDocument::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    m_document = document;
    schedule();
}

void DiffLinesDocument::setSegment(const QVariant &segment)
{
    // Not compared with the old value, unlike in the other setters: each assignment schedules a
    // build.
    m_segment = segment;
    schedule();
}

void DiffLinesDocument::setNumbered(bool numbered)
{
    if (m_numbered == numbered)
        return;
    m_numbered = numbered;
    schedule();
}

void DiffLinesDocument::setNumberDigits(int digits)
{
    if (m_digits == digits)
        return;
    m_digits = digits;
    schedule();
}

void DiffLinesDocument::setLeaf(const QString &leaf)
{
    if (m_leaf == leaf)
        return;
    m_leaf = leaf;
    schedule();
}

void DiffLinesDocument::setFont(const QFont &font)
{
    if (m_font == font)
        return;
    m_font = font;
    schedule();
}

// Generates the colour setters, which share one pattern: an equal colour is ignored, a new one is
// stored and schedules a build.
#define VANTLE_COLOR_SETTER(name, member)         \
    void DiffLinesDocument::name(const QColor &c) \
    {                                             \
        if (member == c)                          \
            return;                               \
        member = c;                               \
        schedule();                               \
    }
VANTLE_COLOR_SETTER(setTextColor, m_text)
VANTLE_COLOR_SETTER(setNumberColor, m_number)
VANTLE_COLOR_SETTER(setSignColor, m_sign)
VANTLE_COLOR_SETTER(setRed, m_red)
VANTLE_COLOR_SETTER(setGreen, m_green)
#undef VANTLE_COLOR_SETTER

void DiffLinesDocument::schedule()
{
    // Property changes arrive one by one while QML sets the element up: the document is built
    // once they are all in.
    Q_EMIT changed();
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before building, so that a change made by a listener of built() schedules
        // another build instead of being lost.
        m_scheduled = false;
        build();
    });
}

void DiffLinesDocument::build()
{
    QTextDocument *doc = m_document ? m_document->textDocument() : nullptr;
    const DiffSegment *segment = valueIn<DiffSegment>(m_segment);
    // Without a document nothing is touched and built() is not emitted. Without a segment the
    // document is still cleared and the lists end up empty.
    if (!doc)
        return;
    // Read-only lines: their edits keep no history.
    doc->setUndoRedoEnabled(false);
    doc->clear();
    doc->setDefaultFont(m_font);
    doc->setDocumentMargin(documentMargin);
    m_findSegments.clear();
    m_kinds.clear();
    m_lineCount = 0;
    QTextCursor cursor(doc);
    // Groups all insertions into one edit, so the layout and listeners to the document's changes
    // handle the finished text once instead of after every insertion.
    cursor.beginEditBlock();
    if (segment) {
        const auto number = [this](const std::optional<qint64> &n) {
            // Pads on the left and adds a space: with 3 digits, 42 becomes " 42 " and a missing
            // number four spaces, so the signs line up in a fixed-width font. A number longer than
            // m_digits is not cut.
            return (n ? QString::number(*n) : QString()).rightJustified(m_digits, u' ') + QStringLiteral(" ");
        };
        for (qsizetype i = 0; i < segment->lines.size(); ++i) {
            const LineDiff::Line &line = segment->lines[i];
            QTextBlockFormat block;
            block.setRightMargin(6);
            m_kinds.append(line.kind == LineDiff::Kind::removed     ? QStringLiteral("removed")
                               : line.kind == LineDiff::Kind::added ? QStringLiteral("added")
                                                                    : QStringLiteral("context"));
            // A cleared document already holds one empty block, which the first line takes over.
            // Inserting a block here would leave a blank line on top and shift the blocks against
            // m_kinds.
            if (i == 0)
                cursor.setBlockFormat(block);
            else
                cursor.insertBlock(block);
            QTextCharFormat plain;
            plain.setForeground(m_text);
            if (m_numbered) {
                QTextCharFormat numbers;
                numbers.setForeground(m_number);
                cursor.insertText(number(line.oldNumber) + number(line.newNumber), numbers);
            }
            QTextCharFormat sign;
            QString mark = QStringLiteral(" ");
            sign.setForeground(m_sign);
            if (line.kind == LineDiff::Kind::removed) {
                mark = QStringLiteral("\u2212");
                sign.setForeground(m_red);
            } else if (line.kind == LineDiff::Kind::added) {
                mark = QStringLiteral("+");
                sign.setForeground(m_green);
            }
            cursor.insertText(mark + QStringLiteral(" "), sign);
            // Taken after the numbers and the sign, so matches cover the line's text alone. With 2
            // digits the numbers take 6 characters and the sign 2: a first line "foo" starts at 8,
            // and the next line's text at 20, after the 11 characters and the block separator.
            const int start = cursor.position();
            const QString text = lineText(line.text);
            cursor.insertText(text, plain);
            // A line with no row of its own, such as one from an opened fold, gets -1 and is not
            // offered to find.
            const int row = i < segment->rows.size() ? segment->rows[i] : -1;
            if (row >= 0 && !line.text.isEmpty())
                m_findSegments.append(QVariantMap{{QStringLiteral("leaf"), m_leaf + QStringLiteral(".r%1").arg(row)},
                                                  {QStringLiteral("start"), start},
                                                  {QStringLiteral("length"), text.size()}});
            ++m_lineCount;
        }
    }
    cursor.endEditBlock();
    // Emitted after the edit has ended, so the recorded positions are valid for the text that
    // listeners read.
    Q_EMIT built();
}
