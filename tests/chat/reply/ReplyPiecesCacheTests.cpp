// The pieces of settled replies kept for views handed a reply again: what tells entries apart,
// and the bounds.

#include "chat/reply/ReplyPiecesCache.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

QList<ReplyPiece> piecesOf(const QString &text, const ReplyBuilder::Style &style = {}, const QSet<QString> &cards = {})
{
    return ReplyBuilder::pieces(text, cards, style);
}

} // namespace

// An entry is found only under everything it was built from: another text, other card blocks, a
// body size or appearance of its own each miss; the order the cards come in does not matter.
TEST(ReplyPiecesCache, AnEntryStandsOnlyForWhatItWasBuiltFrom)
{
    ReplyPiecesCache::clear();
    const auto cleared = qScopeGuard([] { ReplyPiecesCache::clear(); });
    const QString text = QStringLiteral("Some **bold** text.\n\n```sh\nls\n```\n\nEnd.");
    const ReplyBuilder::Style style;
    const QSet<QString> cards{QStringLiteral("c0.b0"), QStringLiteral("c2.b0")};
    const ReplyPiecesCache::Key key = ReplyPiecesCache::keyOf(text, cards, style);
    ReplyPiecesCache::insert(key, piecesOf(text, style, cards));
    const ReplyPiecesCache::Shared found = ReplyPiecesCache::find(
        ReplyPiecesCache::keyOf(text, {QStringLiteral("c2.b0"), QStringLiteral("c0.b0")}, style));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, piecesOf(text, style, cards));

    ReplyBuilder::Style dark = style, larger = style;
    dark.dark = true;
    larger.bodySize = style.bodySize + 2;
    const struct {
        const char *what;
        ReplyPiecesCache::Key key;
    } misses[] = {
        {"another text", ReplyPiecesCache::keyOf(text + QStringLiteral("!"), cards, style)},
        {"no cards", ReplyPiecesCache::keyOf(text, {}, style)},
        {"other cards", ReplyPiecesCache::keyOf(text, {QStringLiteral("c0.b0")}, style)},
        {"dark", ReplyPiecesCache::keyOf(text, cards, dark)},
        {"larger", ReplyPiecesCache::keyOf(text, cards, larger)},
    };
    for (const auto &miss : misses)
        EXPECT_FALSE(ReplyPiecesCache::find(miss.key)) << miss.what;
}

// The cache keeps at most its count and its bytes, letting the least recently used go first; an
// entry bigger than all the bytes is not kept at all.
TEST(ReplyPiecesCache, StaysWithinItsBoundsLeastRecentlyUsedFirstOut)
{
    ReplyPiecesCache::clear();
    const auto cleared = qScopeGuard([] { ReplyPiecesCache::clear(); });
    const auto keyOf = [](int n) {
        return ReplyPiecesCache::keyOf(QStringLiteral("Reply %1.").arg(n), {}, ReplyBuilder::Style{});
    };
    const QList<ReplyPiece> pieces = piecesOf(QStringLiteral("Reply."));
    for (int n = 0; n < ReplyPiecesCache::countLimit; ++n)
        ReplyPiecesCache::insert(keyOf(n), pieces);
    ASSERT_TRUE(ReplyPiecesCache::find(keyOf(0))); // now the most recently used
    ReplyPiecesCache::insert(keyOf(ReplyPiecesCache::countLimit), pieces);
    EXPECT_EQ(ReplyPiecesCache::count(), ReplyPiecesCache::countLimit);
    EXPECT_TRUE(ReplyPiecesCache::find(keyOf(0)));
    EXPECT_FALSE(ReplyPiecesCache::find(keyOf(1)));

    // Long replies fill the bytes before the count.
    ReplyPiecesCache::clear();
    const QString paragraph = QStringLiteral("A paragraph of a long reply with *some* words in it.\n\n");
    const auto bytesOf = [&](int paragraphs) {
        const QString text = paragraph.repeated(paragraphs);
        return ReplyPiecesCache::approximateBytes(ReplyPiecesCache::keyOf(text, {}, ReplyBuilder::Style{}), piecesOf(text));
    };
    // A tenth of the bytes each.
    const QString longText = paragraph.repeated(int(100 * ReplyPiecesCache::byteLimit / 10 / bytesOf(100)));
    const QList<ReplyPiece> longPieces = piecesOf(longText);
    for (int n = 0; n < 40; ++n) {
        const auto key = ReplyPiecesCache::keyOf(longText + QString::number(n), {}, ReplyBuilder::Style{});
        ReplyPiecesCache::insert(key, longPieces);
        EXPECT_LE(ReplyPiecesCache::bytes(), ReplyPiecesCache::byteLimit) << n;
    }
    EXPECT_GE(ReplyPiecesCache::count(), 5);
    EXPECT_LE(ReplyPiecesCache::count(), 12);

    const QString huge = paragraph.repeated(int(100 * ReplyPiecesCache::byteLimit / bytesOf(100)) + 100);
    const auto hugeKey = ReplyPiecesCache::keyOf(huge, {}, ReplyBuilder::Style{});
    ReplyPiecesCache::insert(hugeKey, piecesOf(huge));
    EXPECT_FALSE(ReplyPiecesCache::find(hugeKey));
}
