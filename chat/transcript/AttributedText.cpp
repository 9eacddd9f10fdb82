/*
 * Keeps the characters in one string and the attributes in a list of spans that store only their
 * ends, so a span starts where the one before it stops. Between public calls the ends rise
 * strictly, the last end equals the text length, and neighbouring spans differ in attributes.
 * Appending extends the last span when the attributes match. Edits inside the text cut spans at
 * the range's ends, change or drop whole spans, then merge equal neighbours again. Lookups search
 * the ends by bisection.
 */
#include "chat/transcript/AttributedText.h"

#include <algorithm>

namespace {

// The pointer test settles runs that share one set without comparing fields. Neither pointer may
// be null; the constructor and append put plain() in place of a null one.
bool sameAttributes(const AttributedText::Attributes &a, const AttributedText::Attributes &b)
{
    return a == b || *a == *b;
}

} // namespace

// Parts that are not set add nothing to the seed. Different sets may therefore collide, which
// costs a lookup some time, but equal sets still get equal hashes.
size_t qHash(const TextAttributes &a, size_t seed) noexcept
{
    seed = qHashMulti(seed, a.inlineIntent, a.strikethrough, a.block, a.leaf);
    if (a.link)
        seed = qHash(*a.link, seed);
    if (a.font)
        seed = qHashMulti(seed, int(a.font->design), a.font->pointSize, int(a.font->weight), a.font->italic);
    if (a.foreground)
        seed = qHashMulti(seed, int(a.foreground->role), a.foreground->opacity);
    if (a.background)
        seed = qHashMulti(seed, int(a.background->role), a.background->opacity);
    if (a.attachment)
        seed = qHash(a.attachment->symbol, seed);
    return seed;
}

const AttributedText::Attributes &AttributedText::plain()
{
    // Built once, on first use; approximateBytes recognises the plain set by this pointer.
    static const Attributes empty = std::make_shared<const TextAttributes>();
    return empty;
}

AttributedText::AttributedText(QString text, const TextAttributes &attributes)
    : AttributedText(std::move(text),
                     attributes == TextAttributes() ? plain() : std::make_shared<const TextAttributes>(attributes))
{}

AttributedText::AttributedText(QString text, Attributes attributes) : m_text(std::move(text))
{
    if (!m_text.isEmpty())
        m_spans.append(Span{m_text.size(), attributes ? std::move(attributes) : plain()});
}

// Records attributes only; the caller adds the same number of characters to m_text. After a last
// end of 5, a length of 3 moves that end to 8 if the attributes are equal, else adds a span ending
// at 8.
void AttributedText::appendSpan(qsizetype length, const Attributes &attributes)
{
    if (length <= 0)
        return;
    if (!m_spans.isEmpty() && sameAttributes(m_spans.last().attributes, attributes)) {
        m_spans.last().end += length;
        return;
    }
    const qsizetype start = m_spans.isEmpty() ? 0 : m_spans.last().end;
    m_spans.append(Span{start + length, attributes});
}

void AttributedText::append(QStringView text, const TextAttributes &attributes)
{
    if (text.isEmpty())
        return;
    // Compared by value before anything is allocated, so appending piece by piece with the same
    // attributes creates no new set.
    if (!m_spans.isEmpty() && *m_spans.last().attributes == attributes) {
        m_text.append(text);
        m_spans.last().end += text.size();
        return;
    }
    append(text, attributes == TextAttributes() ? plain() : std::make_shared<const TextAttributes>(attributes));
}

void AttributedText::append(QStringView text, const Attributes &attributes)
{
    if (text.isEmpty())
        return;
    m_text.append(text);
    appendSpan(text.size(), attributes ? attributes : plain());
}

void AttributedText::append(const AttributedText &other)
{
    if (other.isEmpty())
        return;
    if (isEmpty()) {
        *this = other;
        return;
    }
    m_text.append(other.m_text);
    qsizetype start = 0;
    for (const Span &span : other.m_spans) {
        appendSpan(span.end - start, span.attributes);
        start = span.end;
    }
}

qsizetype AttributedText::approximateBytes() const
{
    // An attribute set lives in one allocation with its share count.
    constexpr qsizetype attributeBytes = qsizetype(sizeof(TextAttributes)) + 16;
    qsizetype bytes = qsizetype(sizeof(AttributedText)) + m_text.size() * 2 + m_spans.size() * qsizetype(sizeof(Span));
    const TextAttributes *last = plain().get();
    for (const Span &span : m_spans) {
        if (span.attributes.get() != last && span.attributes != plain())
            bytes += attributeBytes;
        last = span.attributes.get();
    }
    return bytes;
}

// The index must be below runCount(). The attributes pointer is borrowed and does not keep the set
// alive.
AttributedText::Run AttributedText::run(qsizetype index) const
{
    const qsizetype start = index == 0 ? 0 : m_spans[index - 1].end;
    return Run{start, m_spans[index].end - start, m_spans[index].attributes.get()};
}

QList<AttributedText::Run> AttributedText::runs() const
{
    QList<Run> out;
    out.reserve(m_spans.size());
    for (qsizetype i = 0; i < m_spans.size(); ++i)
        out.append(run(i));
    return out;
}

// A position equal to a span's end belongs to the next span: with ends 3 and 8, position 3 gives
// index 1, while 8, the text length, gives 2, one past the last span.
qsizetype AttributedText::spanIndexAt(qsizetype position) const
{
    // The first span that ends after the position.
    const auto found = std::upper_bound(m_spans.cbegin(), m_spans.cend(), position,
                                        [](qsizetype p, const Span &span) { return p < span.end; });
    return found - m_spans.cbegin();
}

const AttributedText::Attributes &AttributedText::sharedAttributesAt(qsizetype position) const
{
    if (position < 0 || position >= m_text.size())
        return plain();
    return m_spans[spanIndexAt(position)].attributes;
}

const TextAttributes &AttributedText::attributesAt(qsizetype position) const
{
    return *sharedAttributesAt(position);
}

// With ends 5 and 10, a cut at 7 gives 5, 7 and 10, and both halves share one set. The halves are
// equal neighbours, so the caller has to run mergeAround afterwards.
void AttributedText::splitAt(qsizetype position)
{
    if (position <= 0 || position >= m_text.size())
        return;
    const qsizetype index = spanIndexAt(position);
    const qsizetype start = index == 0 ? 0 : m_spans[index - 1].end;
    if (start == position)
        return;
    m_spans.insert(index, Span{position, m_spans[index].attributes});
}

void AttributedText::mergeAround(qsizetype first, qsizetype last)
{
    // Merge equal neighbours from just after `last` back to just before `first`.
    qsizetype i = std::min(last + 1, m_spans.size() - 1);
    const qsizetype stop = std::max<qsizetype>(first, 1);
    // Walking downwards keeps the indexes still to be visited valid after a removal. For an empty
    // list i starts at -1 and nothing runs.
    for (; i >= stop; --i) {
        if (sameAttributes(m_spans[i - 1].attributes, m_spans[i].attributes)) {
            m_spans[i - 1].end = m_spans[i].end;
            m_spans.removeAt(i);
        }
    }
}

void AttributedText::setAttributes(qsizetype start, qsizetype length, const TextAttributes &attributes)
{
    const Attributes shared = std::make_shared<const TextAttributes>(attributes);
    start = qBound(qsizetype(0), start, m_text.size());
    const qsizetype end = qBound(start, start + length, m_text.size());
    if (start == end)
        return;
    splitAt(start);
    splitAt(end);
    const qsizetype first = spanIndexAt(start);
    qsizetype last = first;
    // The cuts above made a span end exactly at the range's end, so this loop covers whole spans
    // only.
    for (qsizetype i = first; i < m_spans.size() && m_spans[i].end <= end; ++i) {
        m_spans[i].attributes = shared;
        last = i;
    }
    mergeAround(first, last);
}

void AttributedText::remove(qsizetype start, qsizetype length)
{
    start = qBound(qsizetype(0), start, m_text.size());
    const qsizetype end = qBound(start, start + length, m_text.size());
    if (start == end)
        return;
    splitAt(start);
    splitAt(end);
    const qsizetype removed = end - start;
    QList<Span> kept;
    kept.reserve(m_spans.size());
    qsizetype spanStart = 0;
    for (const Span &span : std::as_const(m_spans)) {
        if (spanStart >= start && span.end <= end) {
            spanStart = span.end;
            continue;
        }
        // Spans now lie wholly inside or outside the range, and those behind it move left.
        // Removing 3 characters at 3 from ends 3, 6 and 8 keeps 3, drops 6 and turns 8 into 5.
        kept.append(Span{span.end > start ? span.end - removed : span.end, span.attributes});
        spanStart = span.end;
    }
    m_spans = std::move(kept);
    m_text.remove(start, removed);
    mergeAround(0, m_spans.size() - 1);
}

AttributedText AttributedText::mid(qsizetype start, qsizetype length) const
{
    start = qBound(qsizetype(0), start, m_text.size());
    const qsizetype end = length < 0 ? m_text.size() : qBound(start, start + length, m_text.size());
    AttributedText out;
    if (start == end)
        return out;
    out.m_text = m_text.mid(start, end - start);
    // Clips spans to the range instead of cutting them, as the source is const. With ends 3 and 8,
    // mid(2, 4) covers 2 to 6 and yields lengths 1 and 3.
    for (qsizetype i = spanIndexAt(start); i < m_spans.size(); ++i) {
        const qsizetype spanStart = i == 0 ? 0 : m_spans[i - 1].end;
        const qsizetype from = std::max(spanStart, start);
        const qsizetype to = std::min(m_spans[i].end, end);
        out.appendSpan(to - from, m_spans[i].attributes);
        if (m_spans[i].end >= end)
            break;
    }
    return out;
}

bool AttributedText::operator==(const AttributedText &other) const
{
    if (m_text != other.m_text || m_spans.size() != other.m_spans.size())
        return false;
    // Comparing span by span is enough because equal neighbours are merged, so equal texts have
    // the same ends.
    for (qsizetype i = 0; i < m_spans.size(); ++i) {
        if (m_spans[i].end != other.m_spans[i].end || !sameAttributes(m_spans[i].attributes, other.m_spans[i].attributes))
            return false;
    }
    return true;
}

size_t qHash(const AttributedText &text, size_t seed) noexcept
{
    seed = qHash(text.m_text, seed);
    // Hashes the attribute values, not their pointers, to agree with operator==.
    for (const auto &span : text.m_spans)
        seed = qHashMulti(seed, span.end, *span.attributes);
    return seed;
}
