#include "chat/transcript/views/FindHighlighter.h"

#include "chat/transcript/views/TranscriptRules.h"

#include <QQuickTextDocument>
#include <QTextDocument>

FindHighlighter::FindHighlighter(QObject *parent) : QSyntaxHighlighter(parent) {}

void FindHighlighter::setQuickDocument(QQuickTextDocument *document)
{
    if (m_quickDocument == document)
        return;
    m_quickDocument = document;
    if (this->document())
        join();
    Q_EMIT documentChanged();
    refresh();
}

void FindHighlighter::join()
{
    QTextDocument *doc = m_quickDocument ? m_quickDocument->textDocument() : nullptr;
    if (doc == document())
        return;
    setDocument(doc);
    // A new text of the same length may keep the document's revision; find the matches again on
    // every change while there is something to mark or to clear.
    if (doc)
        connect(doc, &QTextDocument::contentsChanged, this, [this] {
            if (!m_recomputing && (m_marks || !m_ranges.isEmpty()))
                refresh();
        });
}

void FindHighlighter::setMarksValue(const QVariant &value)
{
    const auto marks = TranscriptRules::marks(value);
    m_marksValue = value;
    if (marks == m_marks)
        return;
    m_marks = marks;
    Q_EMIT marksChanged();
    refresh();
}

void FindHighlighter::setLeaf(const QString &leaf)
{
    if (m_leaf == leaf)
        return;
    m_leaf = leaf;
    Q_EMIT marksChanged();
    refresh();
}

void FindHighlighter::setSegments(const QVariantList &segments)
{
    if (m_segments == segments)
        return;
    m_segments = segments;
    Q_EMIT marksChanged();
    refresh();
}

void FindHighlighter::setMatchColor(const QColor &color)
{
    if (m_match == color)
        return;
    m_match = color;
    Q_EMIT marksChanged();
    refresh();
}

void FindHighlighter::setCurrentColor(const QColor &color)
{
    if (m_current == color)
        return;
    m_current = color;
    Q_EMIT marksChanged();
    refresh();
}

void FindHighlighter::recompute()
{
    QTextDocument *doc = document();
    m_ranges.clear();
    m_currentPosition = -1;
    if (doc && m_marks) {
        const QString text = doc->toPlainText();
        if (m_segments.isEmpty()) {
            m_ranges = findRanges(text, m_leaf, m_marks);
        } else {
            QList<FindSegment> segments;
            for (const QVariant &value : std::as_const(m_segments)) {
                const QVariantMap map = value.toMap();
                segments.append(FindSegment{map.value(QStringLiteral("leaf")).toString(),
                                            map.value(QStringLiteral("start")).toLongLong(),
                                            map.value(QStringLiteral("length")).toLongLong()});
            }
            m_ranges = findRanges(text, segments, *m_marks);
        }
        for (const FindRange &range : std::as_const(m_ranges))
            if (range.current)
                m_currentPosition = int(range.start);
    }
    m_revision = doc ? doc->revision() : -1;
}

void FindHighlighter::refresh()
{
    // The highlighter joins its document once there is something to mark: a highlighter goes
    // over every block of its document when it joins and after each change, and most texts of a
    // chat are never searched.
    if (m_marks)
        join();
    if (!document())
        return;
    recompute();
    m_recomputing = true;
    rehighlight();
    m_recomputing = false;
    Q_EMIT highlighted();
}

void FindHighlighter::highlightBlock(const QString &text)
{
    Q_UNUSED(text);
    // The text changed since the matches were found: find them again for the new text.
    if (!m_recomputing && document() && m_revision != document()->revision()) {
        recompute();
        Q_EMIT highlighted();
    }
    if (m_ranges.isEmpty())
        return;
    const QTextBlock block = currentBlock();
    const qsizetype start = block.position(), end = start + block.length();
    for (const FindRange &range : std::as_const(m_ranges)) {
        const qsizetype from = std::max(range.start, start);
        const qsizetype to = std::min(range.start + range.length, end);
        if (from >= to)
            continue;
        QTextCharFormat format;
        format.setBackground(range.current ? m_current : m_match);
        if (range.current)
            format.setForeground(QColor(Qt::black));
        setFormat(int(from - start), int(to - from), format);
    }
}
