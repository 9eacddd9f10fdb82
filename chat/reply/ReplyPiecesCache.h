#pragma once

#include "chat/reply/BoundedCache.h"
#include "chat/reply/ReplyBuilder.h"
#include "chat/reply/ReplyPiece.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

// The pieces of settled replies that views built lately, by all they were built from: the
// reply's Markdown, its blocks with file cards, and the look (body size, appearance). A view
// handed a reply it showed before (a transcript list handing its rows on as the reader scrolls
// back and forth) takes the pieces from here at once, instead of building them again on a worker
// thread and waiting for them. A reply whose text, cards or look changed has another key, so an
// entry never stands for anything but what it was built from. Bounded by count and by bytes, the
// least recently used going first; safe on any thread.
class ReplyPiecesCache {
public:
    struct Key {
        QString text;
        QString cards; // the blocks with file cards, sorted and joined with ","
        double bodySize = 0;
        bool dark = false;
        bool operator==(const Key &) const = default;
    };
    using Shared = std::shared_ptr<const QList<ReplyPiece>>;

    // A few screens of replies; the pieces share their texts with the builder's own caches, so
    // what an entry adds is mostly its lists.
    static constexpr qsizetype countLimit = 128;
    static constexpr qsizetype byteLimit = 2 * 1024 * 1024;

    ReplyPiecesCache() = delete;

    static Key keyOf(const QString &text, const QSet<QString> &cards, const ReplyBuilder::Style &style);
    static Shared find(const Key &key);
    static void insert(const Key &key, const QList<ReplyPiece> &pieces);
    // What an entry is counted as against the byte limit.
    static qsizetype approximateBytes(const Key &key, const QList<ReplyPiece> &pieces);

    static qsizetype count();
    static qsizetype bytes();
    static void clear();
};

size_t qHash(const ReplyPiecesCache::Key &key, size_t seed = 0) noexcept;
