#pragma once

// Find in chat's index: every transcript item cut into the texts its views draw (find leaves, each
// under the key its text view carries), a cache of those leaves by item, and the search of a query
// over a chat's rows in transcript order.

#include "chat/reply/LineDiff.h"
#include "chat/session/TranscriptItem.h"
#include "chat/transcript/FindMarks.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class AttributedText;
class TranscriptRow;

// One text one view of an item draws, under that view's key ("u0", "c0.b2.i1.b0", "title", "d0.r4").
struct FindLeaf {
    QString key;
    QString text;

    bool operator==(const FindLeaf &) const = default;
};

// The leaves of an item; `open` says whether its tool call card is open (only then are its output
// and file changes shown, and so searched).
QList<FindLeaf> findLeaves(const TranscriptItem &item, bool open);

// The searchable rows of a file change's line diff: (row index, line text) for every shown line
// among the first 400 rows; folded runs keep their index but give nothing. Diffs are cached for
// the whole process (up to about 200 file changes).
QList<QPair<int, QString>> diffSearchRows(const ToolCallItem::Diff &diff);

// The characters of a styled text as plain text.
QString plainString(const AttributedText &text);

class FindSearcher {
public:
    struct Entry {
        TranscriptItem item;
        bool open = false;
        QList<FindLeaf> leaves;
        // Every leaf folded, joined by U+0001 so that no query matches across two leaves.
        QString folded;
        // Each leaf folded on its own: a match's ordinal counts non-overlapping occurrences here,
        // exactly as matchRanges finds them in the leaf's text.
        QStringList foldedLeaves;
    };

    // The matches of the (trimmed) query in the rows, in transcript order; `open` holds the ids of
    // the open tool call cards.
    QList<FindMatch> search(const QString &query, const QList<TranscriptRow> &rows, const QSet<QString> &open);
    // The item's entry, from the cache while the item and its open state are unchanged.
    const Entry &entry(const TranscriptItem &item, bool open);

    qsizetype cachedEntries() const { return m_entries.size(); }

    // Above this many rows of a file change's diff nothing is searched.
    static constexpr int diffRowLimit = 400;
    static constexpr int diffCacheLimit = 200;

private:
    QHash<QString, Entry> m_entries;
};
