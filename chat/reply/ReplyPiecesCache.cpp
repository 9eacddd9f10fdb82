/*
 * Keeps lists of built pieces in one cache shared by the whole process. A caller makes a key with
 * keyOf(), asks find(), and after building the pieces itself hands them to insert() under the same
 * key. insert() weighs the entry with approximateBytes() so that the cache can hold to its byte
 * limit. The remaining functions report on or empty that same cache.
 */
#include "chat/reply/ReplyPiecesCache.h"

#include <QStringList>

#include <algorithm>

namespace {

BoundedCache<ReplyPiecesCache::Key, QList<ReplyPiece>> &shared()
{
    // Made on first use; C++ guarantees that threads arriving together construct it once.
    static BoundedCache<ReplyPiecesCache::Key, QList<ReplyPiece>> cache(ReplyPiecesCache::countLimit,
                                                                        ReplyPiecesCache::byteLimit);
    return cache;
}

} // namespace

size_t qHash(const ReplyPiecesCache::Key &key, size_t seed) noexcept
{
    // Equal keys must hash alike, so only fields that Key's operator== compares may go in here.
    return qHashMulti(seed, key.text, key.cards, key.bodySize, key.dark);
}

ReplyPiecesCache::Key ReplyPiecesCache::keyOf(const QString &text, const QSet<QString> &cards, const ReplyBuilder::Style &style)
{
    // A QSet has no fixed order. Sorting makes the same blocks give the same key: {"b", "a"} and
    // {"a", "b"} both become "a,b".
    QStringList sorted(cards.cbegin(), cards.cend());
    std::sort(sorted.begin(), sorted.end());
    return Key{text, sorted.join(QLatin1Char(',')), style.bodySize, style.dark};
}

ReplyPiecesCache::Shared ReplyPiecesCache::find(const Key &key)
{
    return shared().find(key);
}

void ReplyPiecesCache::insert(const Key &key, const QList<ReplyPiece> &pieces)
{
    // The entry holds the list through a shared pointer, so a list taken with find() stays valid
    // after its entry is gone.
    shared().insert(key, std::make_shared<const QList<ReplyPiece>>(pieces), approximateBytes(key, pieces));
}

qsizetype ReplyPiecesCache::approximateBytes(const Key &key, const QList<ReplyPiece> &pieces)
{
    // The key's text is held by the entry; the pieces' texts are counted as if they were their
    // own, though most share their data with the builder's caches.
    qsizetype bytes = (key.text.size() + key.cards.size()) * 2 + 96;
    for (const ReplyPiece &piece : pieces) {
        // Two bytes for each UTF-16 unit and a flat allowance for the piece. Rule and Cards pieces
        // match no branch below and count for this much alone.
        bytes += 96 + (piece.key().size() + piece.host().size()) * 2;
        if (const auto *text = piece.as<ReplyPiece::Text>()) {
            for (qsizetype i = 0; i < text->run.segments.size(); ++i)
                bytes += text->run.segments.at(i).approximateBytes();
            bytes += text->run.chunks.size() * 48 + text->run.id.size() * 2;
        } else if (const auto *code = piece.as<ReplyPiece::Code>()) {
            bytes += code->text.size() * 2;
        } else if (const auto *plain = piece.as<ReplyPiece::Plain>()) {
            bytes += plain->text.size() * 2;
        } else if (const auto *table = piece.as<ReplyPiece::Table>()) {
            for (const AttributedText &cell : table->table.header)
                bytes += cell.approximateBytes() + 32;
            for (const auto &row : table->table.rows)
                for (const AttributedText &cell : row)
                    bytes += cell.approximateBytes() + 32;
        }
    }
    return bytes;
}

qsizetype ReplyPiecesCache::count()
{
    return shared().count();
}

qsizetype ReplyPiecesCache::bytes()
{
    return shared().bytes();
}

void ReplyPiecesCache::clear()
{
    shared().clear();
}
