#include "chat/reply/MarkdownCache.h"

#include "chat/reply/MarkdownParser.h"

#include <QMutex>
#include <QMutexLocker>

#include <array>
#include <cstring>
#include <optional>

namespace {

// Spaces of every kind and the tab; no line breaks.
inline bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || (c.unicode() > 0x7f && c.category() == QChar::Separator_Space);
}

bool isBlank(QStringView chunk)
{
    for (const QChar c : chunk) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// A line that opens a list item at the first column: "- ", "* ", "+ ", "1. " or "1) " followed by
// text. Its kind is the bullet, or the delimiter of a number.
struct ItemLine {
    QChar kind;
    qint64 number = -1; // for numbered items
};

std::optional<ItemLine> itemLine(const QChar *line, qsizetype length)
{
    qsizetype at = 0;
    ItemLine item;
    if (length > 0 && (line[0] == u'-' || line[0] == u'*' || line[0] == u'+')) {
        item.kind = line[0];
        at = 1;
    } else {
        qint64 number = 0;
        while (at < length && at < 9 && line[at].isDigit())
            number = number * 10 + line[at++].digitValue();
        if (at == 0 || at >= length || (line[at] != u'.' && line[at] != u')'))
            return std::nullopt;
        item.kind = line[at++];
        item.number = number;
    }
    if (at >= length || (line[at] != u' ' && line[at] != u'\t'))
        return std::nullopt;
    // "- - -" and "* * *" are rules, not items.
    bool rule = item.number < 0;
    bool text = false;
    for (qsizetype i = at; i < length; ++i) {
        if (isSpace(line[i]))
            continue;
        text = true;
        if (line[i] != item.kind)
            rule = false;
    }
    if (!text || rule)
        return std::nullopt;
    return item;
}

// The chunk splitter as a state machine over line offsets, so that a text that grows at its end
// can be cut again from the line that opened its last chunk.
struct Splitter {
    const QString &text;
    MarkdownChunks finished;
    // The line that opened the current chunk, and how many chunks were finished before it.
    qsizetype lastOpening = 0;
    qsizetype finishedBeforeLastOpening = 0;

    // Chunks in `finished` that are blank once line breaks count as white space too.
    qsizetype blanks = 0;
    qsizetype blanksBeforeLastOpening = 0;

    bool hasLines = false;
    qsizetype chunkStart = 0;
    qsizetype chunkEnd = -1; // end of the chunk's last line that is not blank

    // A chunk that is one list so far (every line at the first column opened an item of one
    // kind): its kind, its items, and the number its next item has when the list counts on.
    bool listOnly = false;
    QChar listKind;
    qsizetype listItems = 0;
    qint64 nextNumber = -1;

    // `continues`: the chunk is cut inside a list, which the next chunk goes on with; it keeps
    // its last line feed to say so.
    void close(bool continues = false)
    {
        if (hasLines && chunkEnd > chunkStart) {
            const qsizetype end = continues ? chunkEnd + 1 : chunkEnd;
            const QString chunk = text.mid(chunkStart, end - chunkStart);
            finished.append(chunk, chunkStart);
            blanks += isBlank(chunk);
        }
        hasLines = false;
        chunkEnd = -1;
        listOnly = false;
        listItems = 0;
    }

    void closeBefore(qsizetype line, bool continues = false)
    {
        close(continues);
        lastOpening = line;
        finishedBeforeLastOpening = finished.size();
        blanksBeforeLastOpening = blanks;
    }

    void take(qsizetype start, qsizetype end, bool blank)
    {
        if (!hasLines) {
            hasLines = true;
            chunkStart = start;
        }
        if (!blank)
            chunkEnd = end;
    }

    // A line at the first column, not blank, outside a fence, about to be taken: a long list is
    // cut before one of its items, so that a list that grows is parsed again only from its last
    // cut. Only a whole line counts (one whose line feed is there), so that the cut never
    // depends on how much of a line has come.
    void atFirstColumn(qsizetype start, qsizetype end, bool whole)
    {
        const std::optional<ItemLine> item = whole ? itemLine(text.constData() + start, end - start) : std::nullopt;
        if (!hasLines) {
            listOnly = item.has_value();
            listKind = item ? item->kind : QChar();
            listItems = item ? 1 : 0;
            nextNumber = item && item->number >= 0 ? item->number + 1 : -1;
            return;
        }
        if (!listOnly)
            return;
        if (!item || item->kind != listKind) {
            // An unfinished line may still become an item: it decides nothing yet.
            if (whole)
                listOnly = false;
            return;
        }
        // Numbered items are cut only where the source counts on, so the next chunk's list
        // starts at the number it would have had.
        const bool counts = item->number < 0 || item->number == nextNumber;
        if (counts && (listItems >= MarkdownCache::listCutItems || start - chunkStart >= MarkdownCache::listCutLength)) {
            const QChar kind = listKind;
            closeBefore(start, true);
            listOnly = true;
            listKind = kind;
            listItems = 0;
        }
        ++listItems;
        nextNumber = item->number >= 0 ? item->number + 1 : -1;
    }

    void run(qsizetype from, bool inFence, bool afterBlank)
    {
        const qsizetype n = text.size();
        const QChar *data = text.constData();
        qsizetype start = from;
        while (true) {
            const qsizetype feed = text.indexOf(QLatin1Char('\n'), start);
            const qsizetype end = feed < 0 ? n : feed;
            qsizetype a = start, b = end;
            while (a < b && isSpace(data[a]))
                ++a;
            while (b > a && isSpace(data[b - 1]))
                --b;
            const bool blank = a == b;
            const bool indented = end > start && (data[start] == u' ' || data[start] == u'\t');
            const bool fence = b - a >= 3
                && ((data[a] == u'`' && data[a + 1] == u'`' && data[a + 2] == u'`')
                    || (data[a] == u'~' && data[a + 1] == u'~' && data[a + 2] == u'~'));
            if (fence) {
                if (afterBlank && !inFence && !indented)
                    closeBefore(start);
                if (!indented && hasLines)
                    listOnly = false;
                take(start, end, false);
                inFence = !inFence;
                afterBlank = false;
            } else if (inFence) {
                take(start, end, blank);
            } else if (blank) {
                take(start, end, true);
                afterBlank = true;
            } else {
                if (afterBlank && !indented)
                    closeBefore(start);
                if (!indented)
                    atFirstColumn(start, end, feed >= 0);
                take(start, end, false);
                afterBlank = false;
            }
            if (feed < 0)
                break;
            start = feed + 1;
        }
        close();
    }

    MarkdownChunks result() const
    {
        if (blanks == 0)
            return finished;
        MarkdownChunks out;
        for (qsizetype i = 0; i < finished.size(); ++i) {
            if (!isBlank(finished.at(i)))
                out.append(finished.at(i), finished.start(i));
        }
        return out;
    }
};

// The last texts that were cut, kept so that asking again for the same text is answered at once,
// and so that the next, longer version of a streaming reply is cut again only from the line that
// opened its last chunk: the chunks before it are the very strings of the version before.
struct SplitMemo {
    QString text;
    MarkdownChunks chunks;
    // Every chunk the splitter finished, blank ones included; the first `resumeCount` of them
    // (`resumeBlanks` of which are blank) came before the line at `resumeAt`.
    MarkdownChunks finished;
    qsizetype resumeCount = 0;
    qsizetype resumeBlanks = 0;
    qsizetype resumeAt = 0;
};

bool sameString(const QString &a, const QString &b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

bool samePrefix(const QString &a, const QString &b, qsizetype length)
{
    return a.size() >= length && b.size() >= length
        && std::memcmp(a.constData(), b.constData(), size_t(length) * sizeof(QChar)) == 0;
}

bool extends(const QString &text, const SplitMemo &memo)
{
    const qsizetype at = memo.resumeAt;
    return at > 0 && text.size() > at && samePrefix(text, memo.text, at + 1);
}

class SplitMemos {
public:
    // The chunks of this very string, when it was cut last.
    std::optional<MarkdownChunks> same(const QString &text)
    {
        QMutexLocker lock(&m_mutex);
        for (const SplitMemo &memo : m_memos) {
            if (!memo.text.isNull() && sameString(memo.text, text))
                return memo.chunks;
        }
        return std::nullopt;
    }

    // Cuts a text that extends one cut before, from that one's last chunk on; none for any other.
    std::optional<MarkdownChunks> resumed(const QString &text)
    {
        Splitter splitter{text, {}};
        qsizetype slot = -1;
        {
            QMutexLocker lock(&m_mutex);
            for (qsizetype i = 0; i < qsizetype(m_memos.size()); ++i) {
                SplitMemo &memo = m_memos[size_t(i)];
                if (extends(text, memo)) {
                    slot = i;
                    splitter.finished = memo.finished.first(memo.resumeCount);
                    splitter.blanks = memo.resumeBlanks;
                    splitter.lastOpening = memo.resumeAt;
                    splitter.finishedBeforeLastOpening = memo.resumeCount;
                    splitter.blanksBeforeLastOpening = memo.resumeBlanks;
                    memo = SplitMemo();
                    break;
                }
            }
        }
        if (slot < 0)
            return std::nullopt;
        splitter.run(splitter.lastOpening, false, true);
        MarkdownChunks chunks = splitter.result();
        remember(text, splitter, chunks, slot);
        return chunks;
    }

    MarkdownChunks fresh(const QString &text)
    {
        Splitter splitter{text, {}};
        splitter.run(0, false, false);
        MarkdownChunks chunks = splitter.result();
        remember(text, splitter, chunks, -1);
        return chunks;
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_memos = {};
        m_next = 0;
    }

private:
    void remember(const QString &text, const Splitter &splitter, const MarkdownChunks &chunks, qsizetype slot)
    {
        QMutexLocker lock(&m_mutex);
        if (slot < 0) {
            slot = m_next;
            m_next = (m_next + 1) % qsizetype(m_memos.size());
        }
        m_memos[size_t(slot)] = SplitMemo{text,
                                          chunks,
                                          splitter.finished,
                                          splitter.finishedBeforeLastOpening,
                                          splitter.blanksBeforeLastOpening,
                                          splitter.lastOpening};
    }

    QMutex m_mutex;
    std::array<SplitMemo, 4> m_memos;
    qsizetype m_next = 0;
};

SplitMemos &splitMemos()
{
    static SplitMemos memos;
    return memos;
}

qsizetype stringBytes(const QString &text)
{
    return text.size() * 2 + 32;
}

} // namespace

QStringList splitMarkdownChunks(const QString &text)
{
    Splitter splitter{text, {}};
    splitter.run(0, false, false);
    return splitter.result().toList();
}

BoundedCache<QString, MarkdownChunks> &MarkdownCache::chunkCache()
{
    static BoundedCache<QString, MarkdownChunks> cache(chunkCountLimit, chunkByteLimit);
    return cache;
}

BoundedCache<QString, QList<MarkdownBlockKind>> &MarkdownCache::blockCache()
{
    static BoundedCache<QString, QList<MarkdownBlockKind>> cache(blockCountLimit, blockByteLimit);
    return cache;
}

void MarkdownCache::clear()
{
    chunkCache().clear();
    blockCache().clear();
    splitMemos().clear();
}

QStringList MarkdownCache::chunks(const QString &text)
{
    return chunkSequence(text).toList();
}

MarkdownChunks MarkdownCache::chunkSequence(const QString &text)
{
    // The same string as last time, or a streaming reply that grew: no look-up of the whole text
    // is needed. A grown version is kept by the memo only; the cache keeps texts asked for anew.
    if (auto same = splitMemos().same(text))
        return *same;
    if (auto grown = splitMemos().resumed(text))
        return *grown;
    if (const auto found = chunkCache().find(text))
        return *found;
    auto split = std::make_shared<const MarkdownChunks>(splitMemos().fresh(text));
    qsizetype bytes = stringBytes(text);
    for (qsizetype i = 0; i < split->size(); ++i)
        bytes += stringBytes(split->at(i));
    chunkCache().insert(text, split, bytes);
    return *split;
}

QList<MarkdownBlockKind> MarkdownCache::blocks(const QString &chunk)
{
    if (const auto found = blockCache().find(chunk))
        return *found;
    auto parsed = std::make_shared<const QList<MarkdownBlockKind>>(MarkdownParser::parse(chunk));
    blockCache().insert(chunk, parsed, stringBytes(chunk) + approximateBytes(*parsed));
    return *parsed;
}
