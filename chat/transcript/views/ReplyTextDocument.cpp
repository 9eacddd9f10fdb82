#include "chat/transcript/views/ReplyTextDocument.h"

#include "chat/reply/ReplyRun.h"
#include "chat/transcript/AttributedText.h"
#include "chat/transcript/views/FindHighlighter.h"
#include "chat/transcript/views/ReplyRunPointer.h"
#include "chat/transcript/views/ReplyRunRects.h"
#include "chat/transcript/views/ReplyTextWriter.h"
#include "chat/transcript/views/TranscriptRules.h"
#include "chat/transcript/views/ValueRefs.h"
#include "ui/SceneColors.h"
#include "ui/model/NamedColors.h"

#include <QAbstractTextDocumentLayout>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <cmath>

namespace {

// Block properties that carry a quoted paragraph's bars into the laid-out document.
constexpr int barsProperty = ReplyTextWriter::barsProperty;
constexpr int goesOnProperty = ReplyTextWriter::goesOnProperty;
constexpr double barWidth = 3;

} // namespace

ReplyTextDocument::ReplyTextDocument(QObject *parent) : QObject(parent) {}

ReplyTextDocument::~ReplyTextDocument() = default;

void ReplyTextDocument::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    m_document = document;
    m_heights.edited();
    if (QTextDocument *doc = document ? document->textDocument() : nullptr) {
        // The text is read-only: the edits that fill it need no history, which would hold a copy
        // of every text it showed.
        doc->setUndoRedoEnabled(false);
        connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, &ReplyTextDocument::placeBars);
        // Any edit (ours, or find repainting a block) makes every kept height stale. The signal
        // comes once the layout has taken the edit in, so a height measured then is the new one.
        connect(doc, &QTextDocument::contentsChanged, this, [this] {
            m_heights.edited();
            ++m_rendering;
            Q_EMIT renderingChanged();
        });
    }
    if (m_highlighter)
        m_highlighter->setQuickDocument(document);
    watchPointer();
    schedule(true);
}

void ReplyTextDocument::setWatchesPointer(bool watches)
{
    if (m_watchesPointer == watches)
        return;
    m_watchesPointer = watches;
    watchPointer();
    Q_EMIT changed();
}

void ReplyTextDocument::watchPointer()
{
    auto *edit = qobject_cast<QQuickItem *>(m_document ? m_document->parent() : nullptr);
    if (!m_watchesPointer || !edit) {
        if (m_pointer)
            m_pointer->setTarget(nullptr);
        return;
    }
    if (!m_pointer) {
        m_pointer = new ReplyRunPointer(this);
        m_pointer->setFiller(this);
    }
    m_pointer->setTarget(edit);
}

void ReplyTextDocument::setRun(const QVariant &run)
{
    m_run = run;
    schedule();
}

void ReplyTextDocument::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    schedule(true);
}

#define VANTLE_COLOR_SETTER(name, member)         \
    void ReplyTextDocument::name(const QColor &c) \
    {                                             \
        if (member == c)                          \
            return;                               \
        member = c;                               \
        schedule(true);                           \
    }
VANTLE_COLOR_SETTER(setTextColor, m_text)
VANTLE_COLOR_SETTER(setSecondaryColor, m_secondary)
VANTLE_COLOR_SETTER(setLinkColor, m_link)
VANTLE_COLOR_SETTER(setAccentColor, m_accent)
#undef VANTLE_COLOR_SETTER

void ReplyTextDocument::setColors(SceneColors *colors)
{
    if (m_colors == colors)
        return;
    if (m_colors)
        disconnect(m_colors, nullptr, this, nullptr);
    m_colors = colors;
    if (colors) {
        connect(colors, &SceneColors::changed, this, &ReplyTextDocument::takeColors);
        connect(colors, &QObject::destroyed, this, [this] { m_colors = nullptr; });
    }
    takeColors();
    Q_EMIT changed();
}

void ReplyTextDocument::takeColors()
{
    if (!m_colors)
        return;
    setDark(m_colors->dark());
    setTextColor(m_colors->text());
    setSecondaryColor(m_colors->secondaryText());
    setLinkColor(m_colors->accent());
    setAccentColor(m_colors->accent());
    if (m_highlighter) {
        m_highlighter->setMatchColor(m_colors->findMatch());
        m_highlighter->setCurrentColor(m_colors->findCurrent());
    }
}

void ReplyTextDocument::setMarks(const QVariant &marks)
{
    m_marks = marks;
    // Most texts are never searched: the highlighter is made once find first has marks.
    if (!m_highlighter && !TranscriptRules::marks(marks))
        return;
    highlight();
}

void ReplyTextDocument::setLeaf(const QString &leaf)
{
    if (m_leaf == leaf)
        return;
    m_leaf = leaf;
    if (m_highlighter)
        highlight();
}

void ReplyTextDocument::highlight()
{
    const bool made = !m_highlighter;
    if (made) {
        m_highlighter = new FindHighlighter(this);
        m_highlighter->setQuickDocument(m_document);
        if (m_colors) {
            m_highlighter->setMatchColor(m_colors->findMatch());
            m_highlighter->setCurrentColor(m_colors->findCurrent());
        }
    }
    m_highlighter->setLeaf(m_leaf);
    m_highlighter->setSegments(m_leaf.isEmpty() ? m_leaves : QVariantList());
    m_highlighter->setMarksValue(m_marks);
    if (made)
        Q_EMIT marksChanged();
}

void ReplyTextDocument::schedule(bool restyle)
{
    m_restyle = m_restyle || restyle;
    Q_EMIT changed();
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_scheduled)
            build();
    });
}

void ReplyTextDocument::update()
{
    build();
}

void ReplyTextDocument::build()
{
    m_scheduled = false;
    QTextDocument *doc = m_document ? m_document->textDocument() : nullptr;
    if (!doc)
        return;
    const ReplyRun *run = valueIn<ReplyRun>(m_run);
    if (!run) {
        if (m_shown || !doc->isEmpty()) {
            doc->clear();
            m_shown.reset();
            m_hasQuotes = false;
            m_leaves.clear();
            Q_EMIT leavesChanged();
            if (m_highlighter && m_leaf.isEmpty())
                m_highlighter->setSegments(m_leaves);
            placeBars();
        }
        return;
    }
    const bool whole = m_restyle || !m_shown || m_shown->id != run->id || m_shown->size != run->size
        || m_shown->dark != run->dark;
    if (!whole && m_shown->length == run->length && m_shown->chunks == run->chunks)
        return;
    // The first place where the text may differ: the end of the shorter text, or the first chunk
    // whose source or place changed. Everything before it stays as it is.
    qsizetype from = 0;
    if (!whole) {
        from = std::min(m_shown->length, run->length);
        const qsizetype common = std::min(m_shown->chunks.size(), run->chunks.size());
        for (qsizetype i = 0; i < common; ++i) {
            const ReplyRun::ChunkRecord &before = m_shown->chunks.at(i);
            const ReplyRun::ChunkRecord &now = run->chunks.at(i);
            if (before.source != now.source || before.location != now.location) {
                from = std::min(from, now.location);
                break;
            }
        }
    }
    // A text that keeps nothing of the last one (a view handed another reply) starts a new
    // document: the document keeps every format it was ever given until it is cleared.
    if (whole || from == 0) {
        doc->clear();
        doc->setDocumentMargin(0);
        m_hasQuotes = false;
    }
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.setPosition(int(std::min<qsizetype>(from, doc->characterCount() - 1)));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Only the segments from the first changed place onwards are looked at, so a streaming reply
    // costs the same per update however long it has grown.
    qsizetype offset = 0;
    QVariantList leaves = m_leaves;
    while (!leaves.isEmpty()) {
        QVariantMap last = leaves.last().toMap();
        const qsizetype start = last.value(QStringLiteral("start")).toLongLong();
        if (start >= from) {
            leaves.removeLast();
            continue;
        }
        const qsizetype length = last.value(QStringLiteral("length")).toLongLong();
        if (start + length > from) {
            last[QStringLiteral("length")] = from - start;
            leaves.last() = last;
        }
        break;
    }
    ReplyTextWriter writer(m_dark, m_text, m_secondary, m_link, m_accent);
    for (qsizetype i = 0; i < run->segments.size(); ++i) {
        const AttributedText &segment = run->segments.at(i);
        if (offset + segment.length() > from) {
            const qsizetype local = std::max<qsizetype>(0, from - offset);
            write(cursor, segment, local, writer);
            addLeaves(leaves, segment, offset, local);
        }
        offset += segment.length();
    }
    cursor.endEditBlock();
    m_restyle = false;
    m_shown = std::make_unique<ReplyRun>(*run);
    m_rebuiltFrom = int(from);
    if (leaves != m_leaves) {
        m_leaves = leaves;
        Q_EMIT leavesChanged();
        if (m_highlighter && m_leaf.isEmpty())
            m_highlighter->setSegments(m_leaves);
    }
    placeBars();
    observeViewport(doc);
    Q_EMIT built();
}

void ReplyTextDocument::observeViewport(const QTextDocument *doc)
{
    // A long text is drawn only where the view shows it, as the text edit does for a long text it
    // is given whole: a growing run then costs each frame what is in sight, not all its lines.
    // (Its text is written here through a cursor, so the edit cannot tell on its own.)
    if (auto *edit = qobject_cast<QQuickItem *>(m_document ? m_document->parent() : nullptr)) {
        const bool longText = doc->characterCount() > longTextLength;
        if (edit->flags().testFlag(QQuickItem::ItemObservesViewport) != longText)
            edit->setFlag(QQuickItem::ItemObservesViewport, longText);
    }
}

void ReplyTextDocument::write(QTextCursor &cursor, const AttributedText &text, qsizetype from, ReplyTextWriter &writer)
{
    if (writer.write(cursor, text, from))
        m_hasQuotes = true;
}

void ReplyTextDocument::placeBars()
{
    QTextDocument *doc = m_document ? m_document->textDocument() : nullptr;
    QVariantList bars;
    if (doc && m_hasQuotes) {
        const auto lineTop = [](const QTextBlock &block) {
            const QTextLayout *layout = block.layout();
            return layout->position().y() + (layout->lineCount() > 0 ? layout->lineAt(0).y() : 0);
        };
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const QTextBlockFormat format = block.blockFormat();
            if (!format.hasProperty(barsProperty))
                continue;
            const QTextLayout *layout = block.layout();
            if (!layout || layout->lineCount() == 0)
                continue;
            const double top = lineTop(block);
            const QTextLine last = layout->lineAt(layout->lineCount() - 1);
            const double bottom = layout->position().y() + last.y() + last.height();
            const QVariantList goesOn = format.property(goesOnProperty).toList();
            const QTextBlock next = block.next();
            for (const QVariant &x : format.property(barsProperty).toList()) {
                double end = bottom;
                // A quote that goes on into the next paragraph reaches down to its first line.
                if (goesOn.contains(x) && next.isValid() && next.layout() && next.layout()->lineCount() > 0)
                    end = std::max(end, lineTop(next));
                bars.append(QVariantMap{{QStringLiteral("x"), x.toDouble()},
                                        {QStringLiteral("y"), top},
                                        {QStringLiteral("width"), barWidth},
                                        {QStringLiteral("height"), end - top}});
            }
        }
    }
    // Drawn behind the edit that shows the document, by an item made once there are bars, in the
    // tertiary text colour.
    auto *edit = qobject_cast<QQuickItem *>(m_document ? m_document->parent() : nullptr);
    if (ReplyRunRects *rects = ReplyRunRects::of(edit, !bars.isEmpty())) {
        QColor color = m_text;
        color.setAlphaF(float(color.alphaF() * NamedColors::tertiaryText));
        rects->setBars(ReplyRunRects::rects(bars), color);
    }
    if (bars == m_bars)
        return;
    m_bars = bars;
    Q_EMIT quoteBarsChanged();
}

void ReplyTextDocument::addLeaves(QVariantList &leaves, const AttributedText &segment, qsizetype offset, qsizetype from)
{
    for (const AttributedText::Run &run : segment.runs()) {
        const qsizetype end = run.start + run.length;
        if (end <= from)
            continue;
        const QString &key = run.attributes ? run.attributes->leaf : QString();
        if (key.isEmpty())
            continue;
        const qsizetype start = offset + std::max(run.start, from);
        const qsizetype length = offset + end - start;
        if (!leaves.isEmpty()) {
            QVariantMap last = leaves.last().toMap();
            const qsizetype lastStart = last.value(QStringLiteral("start")).toLongLong();
            const qsizetype lastLength = last.value(QStringLiteral("length")).toLongLong();
            if (last.value(QStringLiteral("leaf")).toString() == key && lastStart + lastLength == start) {
                last[QStringLiteral("length")] = lastLength + length;
                leaves.last() = last;
                continue;
            }
        }
        leaves.append(
            QVariantMap{{QStringLiteral("leaf"), key}, {QStringLiteral("start"), start}, {QStringLiteral("length"), length}});
    }
}

QVariantMap ReplyTextDocument::linkRange(int position) const
{
    QVariantMap none{{QStringLiteral("start"), position}, {QStringLiteral("length"), 0}};
    QTextDocument *doc = m_document ? m_document->textDocument() : nullptr;
    if (!doc || position < 0)
        return none;
    const QTextBlock block = doc->findBlock(position);
    if (!block.isValid())
        return none;
    // The fragments of one link follow each other inside its block.
    QList<QTextFragment> fragments;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        fragments << it.fragment();
    qsizetype at = -1;
    for (qsizetype i = 0; i < fragments.size(); ++i) {
        const QTextFragment &f = fragments[i];
        if (position >= f.position() && position < f.position() + f.length()) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return none;
    const QString href = fragments[at].charFormat().anchorHref();
    if (href.isEmpty())
        return none;
    qsizetype first = at, last = at;
    while (first > 0 && fragments[first - 1].charFormat().anchorHref() == href)
        --first;
    while (last + 1 < fragments.size() && fragments[last + 1].charFormat().anchorHref() == href)
        ++last;
    const int start = fragments[first].position();
    return {{QStringLiteral("start"), start},
            {QStringLiteral("length"), fragments[last].position() + fragments[last].length() - start}};
}

QVariantList ReplyTextDocument::rangeRects(int start, int length) const
{
    QVariantList rects;
    QTextDocument *doc = m_document ? m_document->textDocument() : nullptr;
    if (!doc || start < 0 || length <= 0)
        return rects;
    const int end = start + length;
    for (QTextBlock block = doc->findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        const QPointF origin = layout->position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineStart = block.position() + line.textStart();
            const int lineEnd = lineStart + line.textLength();
            const int from = std::max(start, lineStart);
            const int to = std::min(end, lineEnd);
            if (from >= to)
                continue;
            const double left = line.cursorToX(from - block.position());
            const double right = line.cursorToX(to - block.position());
            rects.append(QVariantMap{{QStringLiteral("x"), origin.x() + std::min(left, right)},
                                     {QStringLiteral("y"), origin.y() + line.y()},
                                     {QStringLiteral("width"), std::abs(right - left)},
                                     {QStringLiteral("height"), line.height()}});
        }
    }
    return rects;
}

double ReplyTextDocument::heightForWidth(double width)
{
    QTextDocument *doc = m_document ? m_document->textDocument() : nullptr;
    if (!doc)
        return 0;
    const double at = ReplyRunHeights::width(width > 0 ? std::optional<double>(width) : std::nullopt);
    return m_heights.height(at, [doc](double w) {
        // The shown document answers for the width it is laid out at, and, while it has no text
        // yet (a view just made, filled on the next turn), for every width; any other width is
        // measured on a copy, so the text on screen keeps its layout.
        if (std::abs(doc->textWidth() - w) < 0.01 || doc->isEmpty())
            return doc->size().height();
        const std::unique_ptr<QTextDocument> copy(doc->clone());
        copy->setTextWidth(w);
        return copy->size().height();
    });
}

QString ReplyTextDocument::blockAt(int position) const
{
    if (!m_shown || position < 0 || position >= m_shown->length)
        return {};
    return m_shown->text().attributesAt(position).block;
}
