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

#include <functional>
#include <memory>
#include <optional>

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

    // One search of a query over fixed rows, made a few items at a time so that a long chat never
    // holds the caller up for long. The rows are searched starting from the one to show first:
    // with a row position `from`, the rows at or below it (newest last) and then the rows above it
    // from the newest back; without one, from the newest row back. So the first match found is
    // the one to show: in the first pass the first match of the first item that holds one, in
    // the second pass the last match of that item.
    class Run {
    public:
        Run(FindSearcher &searcher, const QString &query, QList<TranscriptRow> rows, QSet<QString> open,
            std::optional<qsizetype> from = std::nullopt);

        // Searches items until every row is searched or `full(items searched in this step)` says
        // the step is over (asked after each item); true when the whole run is done.
        bool step(const std::function<bool(qsizetype)> &full);
        bool done() const { return m_next >= m_order.size() && m_gathered >= m_found.size(); }
        // The match to show first, once found.
        const std::optional<FindMatch> &first() const { return m_first; }
        // The matches of the row that holds the first match, in order.
        const QList<FindMatch> &firstRowMatches() const { return m_firstRowMatches; }
        // Once done: every match in transcript order, and the index of the first one among them.
        QList<FindMatch> takeMatches() { return std::move(m_all); }
        std::optional<qsizetype> firstIndex() const { return m_firstIndex; }
        // Once done: the number of matches of each row, in row order.
        const QList<int> &counts() const { return m_counts; }
        // Once done: the number of matches of each item that holds any, by item id.
        QHash<QString, int> takeItemCounts() { return std::move(m_itemCounts); }
        // The ids of the items that hold a match found so far.
        const QSet<QString> &items() const { return m_items; }
        const QList<TranscriptRow> &rows() const { return m_rows; }

    private:
        void searchRow(qsizetype at);
        // After the search, the matches are gathered into one list, a row at a time.
        void gatherRow();

        FindSearcher &m_searcher;
        QString m_folded;
        QList<TranscriptRow> m_rows;
        QSet<QString> m_open;
        QList<qsizetype> m_order;
        qsizetype m_forward = 0;
        qsizetype m_next = 0;
        qsizetype m_seen = 0;
        QList<QList<FindMatch>> m_found;
        std::optional<FindMatch> m_first;
        QSet<QString> m_items;
        qsizetype m_count = 0;
        qsizetype m_firstRow = -1;
        QList<FindMatch> m_firstRowMatches;
        qsizetype m_gathered = 0;
        QList<FindMatch> m_all;
        QList<int> m_counts;
        QHash<QString, int> m_itemCounts;
        std::optional<qsizetype> m_firstIndex;
    };

    // The matches of the (trimmed) query in the rows, in transcript order; `open` holds the ids of
    // the open tool call cards.
    QList<FindMatch> search(const QString &query, const QList<TranscriptRow> &rows, const QSet<QString> &open);
    // Appends the matches of the folded query (foldedForFind) in one row; answers how many.
    qsizetype searchRow(const QString &folded, const TranscriptRow &row, const QSet<QString> &open, QList<FindMatch> &matches);
    // The item's entry, from the cache while the item and its open state are unchanged.
    const Entry &entry(const TranscriptItem &item, bool open);

    qsizetype cachedEntries() const { return m_entries.size(); }

    // Above this many rows of a file change's diff nothing is searched.
    static constexpr int diffRowLimit = 400;
    static constexpr int diffCacheLimit = 200;

private:
    // Appends the item's matches; true when it holds any.
    bool itemMatches(const QString &folded, const TranscriptItem &item, const QString &row, bool inGroup,
                     const QSet<QString> &open, QList<FindMatch> &matches);
    void trim(qsizetype seen);
    // Room in the cache for the entries of this many items, made before a run searches them: the
    // table grows once, before the run, instead of doubling in the middle of its slices.
    void reserveFor(qsizetype items);

    // Held by pointer, so that the table growing moves pointers, not entries.
    QHash<QString, std::shared_ptr<const Entry>> m_entries;
};
