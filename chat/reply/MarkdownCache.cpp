#include "chat/reply/MarkdownCache.h"

#include "chat/reply/MarkdownParser.h"

#include <QMutex>
#include <QMutexLocker>

#include <array>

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

// The chunk splitter as a state machine over line offsets, so that a text that grows at its end
// can be cut again from the line that opened its last chunk.
struct Splitter {
    const QString &text;
    QStringList finished;
    // The line that opened the current chunk, and how many chunks were finished before it.
    qsizetype lastOpening = 0;
    qsizetype finishedBeforeLastOpening = 0;

    bool hasLines = false;
    qsizetype chunkStart = 0;
    qsizetype chunkEnd = -1; // end of the chunk's last line that is not blank

    void close()
    {
        if (hasLines && chunkEnd > chunkStart)
            finished.append(text.mid(chunkStart, chunkEnd - chunkStart));
        hasLines = false;
        chunkEnd = -1;
    }

    void closeBefore(qsizetype line)
    {
        close();
        lastOpening = line;
        finishedBeforeLastOpening = finished.size();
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
            const bool fence = b - a >= 3 && ((data[a] == u'`' && data[a + 1] == u'`' && data[a + 2] == u'`') ||
                                              (data[a] == u'~' && data[a + 1] == u'~' && data[a + 2] == u'~'));
            if (fence) {
                if (afterBlank && !inFence && !indented)
                    closeBefore(start);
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
                take(start, end, false);
                afterBlank = false;
            }
            if (feed < 0)
                break;
            start = feed + 1;
        }
        close();
    }

    QStringList result() const
    {
        QStringList out;
        out.reserve(finished.size());
        for (const QString &chunk : finished) {
            if (!isBlank(chunk))
                out.append(chunk);
        }
        return out;
    }
};

// The last texts that were cut, kept so that the next, longer version of a streaming reply is
// cut again only from the line that opened its last chunk: the chunks before it are the same
// strings as before.
struct SplitMemo {
    QString text;
    QStringList before; // the chunks finished before the resume line, blank ones included
    qsizetype resumeAt = 0;
};

class SplitMemos {
public:
    QStringList split(const QString &text)
    {
        Splitter splitter{text, {}};
        bool resumed = false;
        {
            QMutexLocker lock(&m_mutex);
            for (const SplitMemo &memo : m_memos) {
                const qsizetype at = memo.resumeAt;
                if (at > 0 && text.size() > at && QStringView(text).left(at + 1) == QStringView(memo.text).left(at + 1)) {
                    splitter.finished = memo.before;
                    resumed = true;
                    splitter.lastOpening = at;
                    splitter.finishedBeforeLastOpening = memo.before.size();
                    break;
                }
            }
        }
        if (resumed)
            splitter.run(splitter.lastOpening, false, true);
        else
            splitter.run(0, false, false);

        QMutexLocker lock(&m_mutex);
        SplitMemo memo{text, splitter.finished.mid(0, splitter.finishedBeforeLastOpening), splitter.lastOpening};
        // Replace the memo of the same reply (a shared prefix), else the oldest.
        qsizetype slot = -1;
        for (qsizetype i = 0; i < qsizetype(m_memos.size()); ++i) {
            const qsizetype at = std::min(m_memos[i].resumeAt, memo.resumeAt);
            if (at > 0 && QStringView(m_memos[i].text).left(at + 1) == QStringView(text).left(at + 1)) {
                slot = i;
                break;
            }
        }
        if (slot < 0) {
            slot = m_next;
            m_next = (m_next + 1) % qsizetype(m_memos.size());
        }
        m_memos[size_t(slot)] = std::move(memo);
        return splitter.result();
    }

private:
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
    return splitter.result();
}

BoundedCache<QString, QStringList> &MarkdownCache::chunkCache()
{
    static BoundedCache<QString, QStringList> cache(chunkCountLimit, chunkByteLimit);
    return cache;
}

BoundedCache<QString, QList<MarkdownBlockKind>> &MarkdownCache::blockCache()
{
    static BoundedCache<QString, QList<MarkdownBlockKind>> cache(blockCountLimit, blockByteLimit);
    return cache;
}

QStringList MarkdownCache::chunks(const QString &text)
{
    if (const auto found = chunkCache().find(text))
        return *found;
    auto split = std::make_shared<const QStringList>(splitMemos().split(text));
    qsizetype bytes = stringBytes(text);
    for (const QString &chunk : *split)
        bytes += stringBytes(chunk);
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
