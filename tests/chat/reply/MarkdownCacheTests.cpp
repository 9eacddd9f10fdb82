// Cutting replies into chunks, and the caches of chunks and blocks.

#include "ReplyTestSupport.h"

#include "chat/reply/MarkdownCache.h"

#include <gtest/gtest.h>

using namespace reply_test;

namespace {

// Lines made from `pattern` with the numbers `from` to `to`.
QString items(const char *pattern, int from, int to)
{
    QString out;
    // Both ends are included, and arg() replaces each %1 in the pattern, so "%1. step %1" gets its
    // number twice. The patterns end in a line feed, which is why expected last chunks are chopped
    // by one.
    for (int i = from; i <= to; ++i)
        out += QString::fromLatin1(pattern).arg(i);
    return out;
}

} // namespace

// A blank line ends a chunk when the next text starts at the first column and no fence is open.
// Lists are also cut without blank lines, every 32 items: 70 items give 32, 32 and 6.
TEST(MarkdownChunks, SplitAtBlankLinesOutsideFences)
{
    const struct {
        const char *name;
        QString text;
        QStringList chunks;
    } cases[] = {
        {"empty", QString(), {}},
        {"blank lines only", QStringLiteral("\n  \n\t\n"), {}},
        {"two paragraphs", QStringLiteral("one\n\ntwo"), {QStringLiteral("one"), QStringLiteral("two")}},
        {"indented continuation stays", QStringLiteral("one\n\n  two"), {QStringLiteral("one\n\n  two")}},
        {"list then text", QStringLiteral("- a\n- b\n\nafter"), {QStringLiteral("- a\n- b"), QStringLiteral("after")}},
        {"loose list items", QStringLiteral("- a\n\n- b"), {QStringLiteral("- a"), QStringLiteral("- b")}},
        {"fence after a blank line starts a chunk; blanks inside stay; the next line joins",
         QStringLiteral("text\n\n```sh\nls\n\n\npwd\n```\nafter"),
         {QStringLiteral("text"), QStringLiteral("```sh\nls\n\n\npwd\n```\nafter")}},
        {"tilde fences", QStringLiteral("a\n\n~~~\nx\n\ny\n~~~"), {QStringLiteral("a"), QStringLiteral("~~~\nx\n\ny\n~~~")}},
        {"an unclosed fence keeps the rest", QStringLiteral("```\na\n\nb\n\nc"), {QStringLiteral("```\na\n\nb\n\nc")}},
        {"an indented fence line never ends a chunk",
         QStringLiteral("a\n\n  ```\nb\n\nc"),
         {QStringLiteral("a\n\n  ```\nb\n\nc")}},
        {"trailing blank lines go, inner ones stay", QStringLiteral("a\n  b\n\n  c\n\n\n"), {QStringLiteral("a\n  b\n\n  c")}},
        {"a carriage return is no blank", QStringLiteral("one\r\n\r\ntwo\r\n"), {QStringLiteral("one\r\n\r\ntwo\r")}},
        // A long list is cut before an item once a chunk holds enough of them; the chunk before
        // keeps its line feed.
        {"a long list",
         items("- x%1\n", 1, 70),
         {items("- x%1\n", 1, 32), items("- x%1\n", 33, 64), items("- x%1\n", 65, 70).chopped(1)}},
        {"numbers that count on", items("%1. x\n", 1, 40), {items("%1. x\n", 1, 32), items("%1. x\n", 33, 40).chopped(1)}},
        {"numbers that do not count on stay together", items("1. x%1\n", 1, 40), {items("1. x%1\n", 1, 40).chopped(1)}},
        {"another marker stays together",
         items("- a%1\n", 1, 31) + items("* b%1\n", 1, 9),
         {(items("- a%1\n", 1, 31) + items("* b%1\n", 1, 9)).chopped(1)}},
        {"a line at the first column that opens no item stops the cuts",
         QStringLiteral("- a\nlazy\n") + items("- x%1\n", 1, 40),
         {(QStringLiteral("- a\nlazy\n") + items("- x%1\n", 1, 40)).chopped(1)}},
        {"a list after a paragraph is not cut",
         QStringLiteral("intro\n") + items("- x%1\n", 1, 40),
         {(QStringLiteral("intro\n") + items("- x%1\n", 1, 40)).chopped(1)}},
        {"rules are no items",
         items("- x%1\n", 1, 32) + QStringLiteral("* * *\n- y\n"),
         {(items("- x%1\n", 1, 32) + QStringLiteral("* * *\n- y"))}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitMarkdownChunks(c.text), c.chunks) << c.name;
}

// Growing by one character at a time puts the end of the text at every possible place: inside a
// fence marker, between two line feeds or in the middle of an item number. Each of these must
// resume correctly.
TEST(MarkdownChunks, AGrowingReplyIsCutLikeAFreshOne)
{
    // Every prefix of a reply, cut through the cache (which resumes from the previous version),
    // gives the same chunks as a fresh cut, and the chunks before the last are the very strings
    // of the version before.
    const QString reply = QStringLiteral(
                              "# Plan\n\nFirst paragraph with `code`.\n\n- item one\n- item two\n\n  continued\n\n```sh\nls\n\n"
                              "pwd\n```\nafter the fence\n\n> quote\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n")
        + items("%1. step %1\n", 1, 70) + QStringLiteral("\n~~~\nunclosed\n\nfence\n");
    // Holding the previous version keeps its string buffers alive, so an equal address below
    // cannot be a freed buffer that was allocated again.
    QStringList previous;
    for (qsizetype n = 1; n <= reply.size(); ++n) {
        const QString text = reply.left(n);
        const QStringList chunks = MarkdownCache::chunks(text);
        ASSERT_EQ(chunks, splitMarkdownChunks(text)) << n;
        // The last chunk of either version is left out, since it can still grow or be divided by
        // the text that follows.
        for (qsizetype i = 0; i + 1 < chunks.size() && i + 1 < previous.size(); ++i) {
            if (chunks[i] == previous[i]) {
                // Compares addresses, not contents: an equal but newly built string would fail.
                // Reading through constData() avoids detaching the shared buffer.
                EXPECT_EQ(chunks[i].constData(), previous[i].constData()) << n << " chunk " << i;
            }
        }
        previous = chunks;
    }
}

TEST(MarkdownCache, AnswersRepeatsFromTheCacheAndKeepsItsLimits)
{
    // The caches outlive a single test, so entries left by others would distort the counts checked
    // below.
    MarkdownCache::clear();
    const QString chunk = QStringLiteral("A paragraph **once** parsed.");
    const auto first = MarkdownCache::blocks(chunk);
    const auto cached = MarkdownCache::blockCache().find(chunk);
    ASSERT_TRUE(cached);
    EXPECT_EQ(*cached, first);
    // The lookup goes by the chunk's text, so another QString object with equal contents gets the
    // same blocks.
    EXPECT_EQ(MarkdownCache::blocks(QString(chunk)), first);

    // Growing versions of a streaming reply are cut from the last one and not stored at all;
    // texts asked for anew are stored within the byte limit: 300 replies of 50,000 characters
    // would hold 30 MB.
    const QString reply = QStringLiteral("Some words of a streaming reply, and a few more.\n\n").repeated(1000);
    // The reply is 50 characters repeated 1000 times, so this loop asks for 500 versions. Storing
    // each of them would fail the count below.
    for (qsizetype n = 100; n <= reply.size(); n += 100)
        MarkdownCache::chunks(reply.left(n));
    EXPECT_LT(MarkdownCache::chunkCache().count(), 5);
    // The number at the start makes each reply differ from the one before in its first few
    // characters, so none continues its predecessor and each has to be stored as a new text.
    for (int i = 0; i < 300; ++i)
        MarkdownCache::chunks(QStringLiteral("Reply %1.\n\n").arg(i) + reply);
    EXPECT_LE(MarkdownCache::chunkCache().bytes(), MarkdownCache::chunkByteLimit);
    EXPECT_LT(MarkdownCache::chunkCache().count(), 60);
}

TEST(BoundedCache, EvictsTheLeastRecentlyUsedBeyondEitherLimit)
{
    // Room for three entries and a total cost of 100; the steps below exceed first one limit, then
    // the other.
    BoundedCache<int, QString> cache(3, 100);
    const auto value = [](const char *text) { return std::make_shared<const QString>(QString::fromLatin1(text)); };
    cache.insert(1, value("a"), 10);
    cache.insert(2, value("b"), 10);
    cache.insert(3, value("c"), 10);
    // A lookup counts as use. It moves 1 ahead of 2, so the fourth entry pushes out 2 rather than
    // the older 1.
    ASSERT_TRUE(cache.find(1));
    cache.insert(4, value("d"), 10);
    EXPECT_FALSE(cache.find(2));
    EXPECT_TRUE(cache.find(1));

    // The three entries of 10 plus 85 make 115. Dropping 3 meets the count but leaves 105, so 4
    // goes as well; 1 survives because it was just looked up, and the total is 95.
    cache.insert(5, value("e"), 85);
    EXPECT_EQ(cache.count(), 2);
    EXPECT_LE(cache.bytes(), 100);
    EXPECT_TRUE(cache.find(5));
    const auto kept = cache.find(1);
    // A cost of 101 exceeds the whole limit, so evicting everything else would not make room and
    // the entry is not kept.
    cache.insert(6, value("too big"), 101);
    EXPECT_FALSE(cache.find(6));
    // The shared pointer owns the value together with the cache, so it stays readable whatever the
    // insertion evicts.
    EXPECT_TRUE(kept);
    EXPECT_EQ(*kept, QStringLiteral("a"));
}
