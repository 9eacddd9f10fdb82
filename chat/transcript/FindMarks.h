#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

// What find in chat hands the transcript: the query, the current match and the items that hold a
// match; what one item highlights (its find marks); and the matches of a query in a text, found
// without regard to case and diacritics.

// One match of find in chat: the row and item that hold it, the leaf (the named text of the item
// it lies in) and its index among that leaf's matches.
struct FindMatch {
    // The id of the transcript row (a work stretch's first item's id).
    QString row;
    QString item;
    QString leaf;
    int ordinal = 0;
    bool inGroup = false;

    bool operator==(const FindMatch &) const = default;
};
// A long chat's list of matches grows by moving its memory, not by copying every match.
Q_DECLARE_TYPEINFO(FindMatch, Q_RELOCATABLE_TYPE);

// Find in chat as the transcript sees it while the find bar is open.
struct FindHighlight {
    QString query;
    std::optional<FindMatch> current;
    QSet<QString> items;

    bool operator==(const FindHighlight &) const = default;
};

// What one transcript item highlights: every match of the query, and the current match when it
// lies in the item (its leaf and its index among that leaf's matches).
struct FindMarks {
    QString query;
    std::optional<QString> currentLeaf;
    int currentOrdinal = 0;

    bool operator==(const FindMarks &) const = default;
};

// The marks of one item: none while find is closed or when the item holds no match.
std::optional<FindMarks> findMarks(const std::optional<FindHighlight> &highlight, const QString &itemID);

// Whether the current match lies in the text named `leaf` or in one of its parts ("title",
// "title.r3"): a folded view opens when this turns true.
bool currentMatchIn(const std::optional<FindMarks> &marks, const QString &leaf);

// One match in a text: UTF-16 positions, and whether it is the current match.
struct FindRange {
    qsizetype start = 0;
    qsizetype length = 0;
    bool current = false;

    bool operator==(const FindRange &) const = default;
};

// A named part of a text: a leaf and its UTF-16 range.
struct FindSegment {
    QString leaf;
    qsizetype start = 0;
    qsizetype length = 0;
};

// Every match of the marks' query in each segment, left to right without overlap, ignoring case
// and diacritics (no locale); the match whose segment's leaf is the current leaf and whose index
// in the segment is the current ordinal is flagged. An empty query or segment has no matches.
QList<FindRange> findRanges(const QString &text, const QList<FindSegment> &segments, const FindMarks &marks);
// The text folded as matching sees it: case folded, diacritics removed, no locale.
QString foldedForFind(QStringView text);
// The matches of a query in one text (UTF-16 start and length), left to right without overlap:
// the n-th range is the match with ordinal n.
QList<FindRange> matchRanges(const QString &query, const QString &text);

// The same for a whole text under one leaf.
QList<FindRange> findRanges(const QString &text, const QString &leaf, const std::optional<FindMarks> &marks);
