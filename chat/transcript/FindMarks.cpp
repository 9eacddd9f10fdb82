/*
 * Finds a query in text without regard to case or diacritics and returns ranges in units of the
 * original text. Query and text both pass through fold(), which records where each folded unit
 * came from, and findRanges maps its hits back through that record. findMarks comes before this
 * and narrows a highlight over many items down to what one item needs.
 */
#include "chat/transcript/FindMarks.h"

#include <QChar>

std::optional<FindMarks> findMarks(const std::optional<FindHighlight> &highlight, const QString &itemID)
{
    if (!highlight || !highlight->items.contains(itemID))
        return std::nullopt;
    if (highlight->current && highlight->current->item == itemID)
        return FindMarks{highlight->query, highlight->current->leaf, highlight->current->ordinal};
    // The item has matches but not the current one; without a leaf no range is marked as current.
    return FindMarks{highlight->query, std::nullopt, 0};
}

bool currentMatchIn(const std::optional<FindMarks> &marks, const QString &leaf)
{
    if (!marks || !marks->currentLeaf)
        return false;
    const QString &current = *marks->currentLeaf;
    // True for the current leaf itself and for its dotted ancestors: a current leaf 2.1 counts for
    // 2, but 21 does not.
    return current == leaf || (current.size() > leaf.size() && current.startsWith(leaf) && current[leaf.size()] == u'.');
}

namespace {

// A text folded for matching: each character without its diacritics and case-folded, with the
// position in the source of every folded unit.
struct Folded {
    QString text;
    QList<qsizetype> source;
};

Folded fold(QStringView text)
{
    Folded out;
    out.text.reserve(text.size());
    out.source.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype at = i;
        char32_t code = text[i].unicode();
        ++i;
        // Plain ASCII needs no decomposition: most text takes this way.
        if (code < 0x80) {
            out.text.append(QChar(code >= 'A' && code <= 'Z' ? code + 32 : code));
            out.source.append(at);
            continue;
        }
        if (QChar::isHighSurrogate(code) && i < text.size() && text[i].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(char16_t(code), text[i].unicode());
            ++i;
        }
        // Combining marks vanish; the rest is decomposed (é → e + mark) and case-folded.
        if (QChar::category(code) == QChar::Mark_NonSpacing || QChar::category(code) == QChar::Mark_Enclosing)
            continue;
        const QString decomposed = QString::fromUcs4(&code, 1).normalized(QString::NormalizationForm_D);
        for (const QChar c : decomposed) {
            if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing)
                continue;
            const QString lower = QString(c).toCaseFolded();
            for (const QChar l : lower) {
                out.text.append(l);
                out.source.append(at);
            }
        }
    }
    return out;
}

} // namespace

QString foldedForFind(QStringView text)
{
    return fold(text).text;
}

QList<FindRange> matchRanges(const QString &query, const QString &text)
{
    return findRanges(text, {FindSegment{QString(), 0, text.size()}}, FindMarks{query, std::nullopt, 0});
}

QList<FindRange> findRanges(const QString &text, const QList<FindSegment> &segments, const FindMarks &marks)
{
    QList<FindRange> out;
    // A query made only of combining marks folds to nothing too. An empty query has to stop here,
    // as it would hit at the same position forever.
    const QString query = fold(marks.query).text;
    if (query.isEmpty())
        return out;
    for (const FindSegment &segment : segments) {
        // A segment reaching beyond the text is cut to it, and one with nothing left is skipped.
        const qsizetype start = qBound(qsizetype(0), segment.start, text.size());
        const qsizetype end = qBound(start, segment.start + segment.length, text.size());
        if (start == end)
            continue;
        // Each segment is folded by itself, so no match crosses a segment border and index
        // restarts at 0.
        const QStringView view = QStringView(text).mid(start, end - start);
        const Folded folded = fold(view);
        int index = 0;
        qsizetype from = 0;
        while (true) {
            const qsizetype hit = folded.text.indexOf(query, from);
            if (hit < 0)
                break;
            const qsizetype last = hit + query.size() - 1;
            // Marks dropped by fold() belong to the match. For e, a combining acute and x, source
            // holds 0 and 2, so the query e gives first 0 and after 2.
            const qsizetype first = folded.source[hit];
            // The match ends after the whole source character of its last folded unit.
            qsizetype after = last + 1 < folded.source.size() ? folded.source[last + 1] : view.size();
            // Units folded from one character share its position, so a hit that stops between them
            // would otherwise have no length.
            if (after <= first)
                after = first + 1;
            const bool current = marks.currentLeaf && *marks.currentLeaf == segment.leaf && index == marks.currentOrdinal;
            out.append(FindRange{start + first, after - first, current});
            ++index;
            // Hits do not overlap: aa is found once in aaa.
            from = hit + query.size();
        }
    }
    return out;
}

QList<FindRange> findRanges(const QString &text, const QString &leaf, const std::optional<FindMarks> &marks)
{
    if (!marks)
        return {};
    return findRanges(text, {FindSegment{leaf, 0, text.size()}}, *marks);
}
