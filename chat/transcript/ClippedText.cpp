#include "chat/transcript/ClippedText.h"

#include <QList>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

const QString ellipsis = QStringLiteral("\u2026");
constexpr qint64 ellipsisBytes = 3;

// UTF-8 length of UTF-16 text without converting it.
qint64 utf8Length(QStringView text)
{
    qint64 bytes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// The grapheme boundaries of a line, from its start.
QList<qsizetype> boundaries(QStringView line)
{
    QList<qsizetype> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line.data(), line.size());
    out.append(0);
    while (finder.toNextBoundary() > 0)
        out.append(finder.position());
    return out;
}

// The stretch of a line that can hold a part of at most `bytes` UTF-8 bytes: every UTF-16 unit
// takes at least one byte, so no part reaches past `bytes` units from its end of the line. The
// stretch is one unit longer, so that the boundary where it is cut off (which may fall inside a
// character) is never taken; a tail's stretch starts at an ASCII character, where a character
// always begins and nothing before it changes the boundaries after it. The grapheme boundaries
// of a line of megabytes are then never all looked for.
QStringView partStretch(QStringView line, ClippedText::Keep keep, qint64 bytes)
{
    const qsizetype reach = qsizetype(std::min<qint64>(bytes, line.size())) + 1;
    if (reach >= line.size())
        return line;
    if (keep == ClippedText::Keep::head)
        return line.left(reach);
    qsizetype start = line.size() - reach;
    // Back to an ASCII character, within a bound; past it, the whole line is searched.
    const qsizetype limit = std::max<qsizetype>(0, start - 256);
    while (start > limit && line[start].unicode() >= 0x80)
        --start;
    if (line[start].unicode() >= 0x80)
        return line;
    return line.mid(start);
}

// Part of one line: at most `characters` user-perceived characters from its start (head) or its
// end (tail), and never more than `bytes` UTF-8 bytes.
QString partOfLine(QStringView whole, ClippedText::Keep keep, qint64 characters, qint64 bytes)
{
    const QStringView line = partStretch(whole, keep, bytes);
    const QList<qsizetype> cuts = boundaries(line);
    const qsizetype count = cuts.size() - 1;
    qint64 used = 0, taken = 0;
    if (keep == ClippedText::Keep::head) {
        qsizetype end = 0;
        while (taken < characters && taken < count) {
            const qint64 cost = utf8Length(line.mid(cuts[taken], cuts[taken + 1] - cuts[taken]));
            if (used + cost > bytes)
                break;
            used += cost;
            ++taken;
            end = cuts[taken];
        }
        return line.left(end).toString();
    }
    qsizetype start = line.size();
    while (taken < characters && taken < count) {
        const qsizetype from = cuts[count - taken - 1], to = cuts[count - taken];
        const qint64 cost = utf8Length(line.mid(from, to - from));
        if (used + cost > bytes)
            break;
        used += cost;
        ++taken;
        start = from;
    }
    return line.mid(start).toString();
}

} // namespace

size_t qHash(const ClippedText &clipped, size_t seed) noexcept
{
    return qHashMulti(seed, clipped.shown, clipped.totalLines, clipped.hiddenLines);
}

ClippedText ClippedText::clip(const QString &text, Keep keep, qint64 maxLines, qint64 maxBytes)
{
    maxLines = std::max<qint64>(maxLines, 0);
    maxBytes = std::max<qint64>(maxBytes, 0);

    // Quick test: one pass over the characters, nothing copied. UTF-8 length is counted as we go
    // and the walk stops as soon as the byte budget is passed.
    {
        qint64 bytes = 0, feeds = 0;
        bool over = false;
        const qsizetype n = text.size();
        const QChar *data = text.constData();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = data[i].unicode();
            if (c < 0x80) {
                bytes += 1;
                feeds += c == u'\n';
            } else if (c < 0x800) {
                bytes += 2;
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(data[i + 1].unicode())) {
                bytes += 4;
                ++i;
            } else {
                bytes += 3;
            }
            if (bytes > maxBytes) {
                over = true;
                break;
            }
        }
        if (!over && feeds < maxLines)
            return ClippedText{text, feeds + 1, 0};
    }

    const QList<QStringView> lines = QStringView(text).split(u'\n');
    const qint64 total = lines.size();
    const qint64 candidates = std::min<qint64>(maxLines, total);
    if (candidates == 0)
        return ClippedText{QString(), total, total};

    const qsizetype first = keep == Keep::head ? 0 : qsizetype(total - candidates);
    qint64 used = 0, fitted = 0;
    for (qint64 k = 0; k < candidates; ++k) {
        const qsizetype index = keep == Keep::head ? qsizetype(k) : qsizetype(total - 1 - k);
        const qint64 cost = utf8Length(lines[index]) + 1;
        if (used + cost > maxBytes)
            break;
        used += cost;
        ++fitted;
    }

    if (fitted > 0) {
        const qsizetype from = keep == Keep::head ? first : qsizetype(total - fitted);
        QString shown;
        shown.reserve(qsizetype(used));
        for (qsizetype i = from; i < from + fitted; ++i) {
            if (i > from)
                shown.append(QLatin1Char('\n'));
            shown.append(lines[i]);
        }
        return ClippedText{shown, total, total - fitted};
    }

    // The first kept line alone is over the budget: keep part of it, marked with "…". The part
    // holds at most half the byte budget in characters and, with the mark, never more bytes than
    // the budget.
    const qint64 hidden = std::max<qint64>(total - 1, 1);
    const qint64 room = maxBytes - ellipsisBytes;
    if (room < 0)
        return ClippedText{QString(), total, hidden};
    if (keep == Keep::head)
        return ClippedText{partOfLine(lines.first(), keep, maxBytes / 2, room) + ellipsis, total, hidden};
    return ClippedText{ellipsis + partOfLine(lines.last(), keep, maxBytes / 2, room), total, hidden};
}

QString unfencedText(const QString &text)
{
    QString rest = text;
    bool changed = false;
    if (rest.startsWith(QStringLiteral("```"))) {
        const qsizetype feed = rest.indexOf(QLatin1Char('\n'));
        rest = feed < 0 ? QString() : rest.mid(feed + 1);
        changed = true;
    }
    const qsizetype lastFeed = rest.lastIndexOf(QLatin1Char('\n'));
    QStringView last = QStringView(rest).mid(lastFeed + 1);
    // Spaces and tabs around the closing fence are ignored, and so is the carriage return of a
    // CR LF line end.
    while (!last.isEmpty() && (last.front() == u' ' || last.front() == u'\t'))
        last = last.mid(1);
    while (!last.isEmpty() && (last.back() == u' ' || last.back() == u'\t' || last.back() == u'\r'))
        last.chop(1);
    if (last == u"```") {
        // Drop the fence line, then the line end before it.
        rest.truncate(lastFeed + 1);
        if (rest.endsWith(QLatin1Char('\n'))) {
            rest.chop(1);
            if (rest.endsWith(QLatin1Char('\r')))
                rest.chop(1);
        }
        changed = true;
    }
    return changed ? rest : text;
}
