// Find in chat's index: which texts of which items are searched, under which leaf keys, and how a
// query matches them.

#include "chat/reply/MarkdownCache.h"
#include "chat/session/TranscriptRow.h"
#include "chat/window/FindSearcher.h"

#include <gtest/gtest.h>

namespace {

// Reduces the leaves to their keys in order, so a test can compare the structure apart from the
// texts.
QStringList keys(const QList<FindLeaf> &leaves)
{
    QStringList out;
    for (const FindLeaf &leaf : leaves)
        out << leaf.key;
    return out;
}

TranscriptItem reply(const QString &id, const QString &text)
{
    return AgentMessageItem{id, text, {}};
}

// The backticks in the title let the tests see that the searched text is the cleaned one.
ToolCallItem tool(const QString &id)
{
    ToolCallItem call;
    call.id = id;
    call.title = QStringLiteral("Run `npm test`");
    return call;
}

// An approval still waiting for an answer, as no option is chosen yet. The description sits in the
// raw input, apart from the title, and becomes the "detail" leaf.
ApprovalItem approval(const QString &id, const QString &title)
{
    ApprovalItem item;
    item.id = id;
    item.request.approvalId = id;
    item.request.title = title;
    item.request.options = {ApprovalOption{QStringLiteral("ok"), QStringLiteral("Allow"), QStringLiteral("allow_once")}};
    item.request.rawInput = JSONValue(JSONValue::Object{{QStringLiteral("description"), JSONValue("deploy the site")}});
    return item;
}

} // namespace

TEST(FindIndex, LeafKeysFollowTheViews)
{
    UserMessageItem user;
    user.id = QStringLiteral("u");
    // The image takes no number and the empty text takes 0 without giving a leaf, so "hello"
    // becomes u1.
    user.content = {Content::image(QStringLiteral("image/png"), QStringLiteral("AAAA")), Content::text(QString()),
                    Content::text(QStringLiteral("hello"))};
    EXPECT_EQ(keys(findLeaves(user, false)), QStringList{QStringLiteral("u1")}) << "images are not counted, empty texts are";

    // Each top-level part raises the leading c number: the intro is c0, the list c1, the quote c2
    // and the table c3. The indented "more" is a second block of item i1, hence b1. The table's
    // header is row r0, its dashed line is no row, and the closing rule has no text and so no
    // leaf.
    const QString markdown = QStringLiteral(
        "Intro\n\n- one\n- two\n\n  more\n\n> quoted\n\n| A | B |\n|---|---|\n| x | y |\n\n---\n");
    EXPECT_EQ(keys(findLeaves(reply(QStringLiteral("r"), markdown), false)),
              (QStringList{"c0.b0", "c1.b0.i0.b0", "c1.b0.i1.b0", "c1.b0.i1.b1", "c2.b0.b0", "c3.b0.r0.c0", "c3.b0.r0.c1",
                           "c3.b0.r1.c0", "c3.b0.r1.c1"}));

    ThoughtItem thought;
    thought.id = QStringLiteral("t");
    thought.text = QStringLiteral("thinking hard");
    EXPECT_TRUE(findLeaves(thought, false).isEmpty()) << "thoughts never match";
}

TEST(FindIndex, SearchingLeavesTheSharedMarkdownCachesAsTheViewsLeftThem)
{
    // A reply the views made goes through the caches; one they never made is read without being
    // kept, so a search of a long chat pushes nothing the views show out of the caches. The leaves
    // are the same either way.
    MarkdownCache::clear();
    const QString shown = QStringLiteral("Shown *reply*\n\n- with a list");
    const QString unseen = QStringLiteral("Unseen **reply**\n\n- with a list");
    // Plays the part of the views by putting the shown reply into both caches. The counts are
    // taken after this, so neither search below may change them.
    for (const QString &chunk : MarkdownCache::chunks(shown))
        MarkdownCache::blocks(chunk);
    const qsizetype chunks = MarkdownCache::chunkCache().count(), blocks = MarkdownCache::blockCache().count();
    const auto leaves = findLeaves(reply(QStringLiteral("a"), shown), false);
    const auto others = findLeaves(reply(QStringLiteral("b"), unseen), false);
    EXPECT_EQ(MarkdownCache::chunkCache().count(), chunks);
    EXPECT_EQ(MarkdownCache::blockCache().count(), blocks);
    // The two replies differ in words but not in structure, so their keys must agree whether or
    // not they came from the caches.
    EXPECT_EQ(keys(leaves), keys(others));
    EXPECT_EQ(leaves.first().text, QStringLiteral("Shown reply"));
    EXPECT_EQ(others.first().text, QStringLiteral("Unseen reply"));
    // The caches are shared by the whole process, so this test's entries are removed before
    // another test runs.
    MarkdownCache::clear();
}

// The second argument of findLeaves says whether the card is open.
TEST(FindIndex, ToolCallsOfferTheirOutputOnlyWhileOpen)
{
    ToolCallItem call = tool(QStringLiteral("t1"));
    EXPECT_EQ(keys(findLeaves(call, false)), QStringList{QStringLiteral("title")});
    EXPECT_EQ(findLeaves(call, false).first().text, QStringLiteral("Run npm test")) << "cleaned title";

    // Once a call has a detail, the detail takes the "title" leaf and the cleaned title moves to
    // "sub".
    call.detail = QStringLiteral("npm test --watch");
    call.output = QStringLiteral("```\nall 12 tests passed\n```");
    // The old and new texts share "a" and differ in the second line, which makes three diff rows:
    // a kept, b removed, c added. They are the leaves d0.r0 to d0.r2.
    call.diffs = {ToolCallItem::Diff{QStringLiteral("src/app/main.cpp"), QStringLiteral("a\nb\n"), QStringLiteral("a\nc\n"), 1}};
    const QList<FindLeaf> closed = findLeaves(call, false);
    EXPECT_EQ(keys(closed), (QStringList{"title", "sub"}));
    EXPECT_EQ(closed[0].text, QStringLiteral("npm test --watch"));
    EXPECT_EQ(closed[1].text, QStringLiteral("Run npm test"));

    const QList<FindLeaf> open = findLeaves(call, true);
    EXPECT_EQ(keys(open), (QStringList{"title", "sub", "out", "d0", "d0.r0", "d0.r1", "d0.r2"}));
    EXPECT_EQ(open[2].text, QStringLiteral("all 12 tests passed")) << "the fence is removed as the card shows it";
    // The diff's own leaf holds the file name without its folders.
    EXPECT_EQ(open[3].text, QStringLiteral("main.cpp"));
}

TEST(FindIndex, ApprovalsSearchTheirDescriptionOnlyWhileOpen)
{
    ApprovalItem item = approval(QStringLiteral("a1"), QStringLiteral("Deploy"));
    EXPECT_EQ(keys(findLeaves(item, false)), (QStringList{"detail", "title"}));
    // Choosing an option is what closes an approval: the argument is false in both calls, yet the
    // detail is searched only before the choice.
    item.chosenOptionID = QStringLiteral("ok");
    EXPECT_EQ(keys(findLeaves(item, false)), QStringList{QStringLiteral("title")});
}

TEST(FindIndex, CodeBlocksAreSearchedAsFarAsTheyAreShown)
{
    QStringList lines;
    for (int i = 1; i <= 201; ++i)
        lines << (i == 201 ? QStringLiteral("needle") : QStringLiteral("line %1").arg(i));
    FindSearcher searcher;
    const QList<TranscriptRow> rows{
        TranscriptRow::item(reply(QStringLiteral("r"), QStringLiteral("```\n") + lines.join('\n') + QStringLiteral("\n```")))};
    EXPECT_TRUE(searcher.search(QStringLiteral("needle"), rows, {}).isEmpty()) << "the 201st line is cut";
    EXPECT_EQ(searcher.search(QStringLiteral("line 200"), rows, {}).size(), 1);
}

TEST(FindIndex, MatchesComeInTranscriptOrderWithTheirRows)
{
    ToolCallItem call = tool(QStringLiteral("t1"));
    call.output = QStringLiteral("cafe latte");
    ThoughtItem thought;
    thought.id = QStringLiteral("t0");
    thought.text = QStringLiteral("café");
    // The thought comes first in the stretch, so the row goes by t0 although a match can only lie
    // in the call t1.
    const QList<TranscriptRow> rows{
        TranscriptRow::item(reply(QStringLiteral("r1"), QStringLiteral("Café and CAFE\n\nmore cafe"))),
        TranscriptRow::work(WorkStretch{{thought, call}}),
    };
    FindSearcher searcher;
    const auto closed = searcher.search(QStringLiteral("cafe"), rows, {});
    ASSERT_EQ(closed.size(), 3) << "the closed card's output and the thought are not searched";
    // A match names its row, its item and the leaf, then its number within that leaf. "Café and
    // CAFE" gives 0 and 1, as case and accents are ignored, and the next paragraph starts again at
    // 0.
    EXPECT_EQ(closed[0], (FindMatch{"r1", "r1", "c0.b0", 0, false}));
    EXPECT_EQ(closed[1], (FindMatch{"r1", "r1", "c0.b0", 1, false}));
    EXPECT_EQ(closed[2], (FindMatch{"r1", "r1", "c1.b0", 0, false}));

    // Open cards are given by the tool call's own id, not by the id of the row that holds it.
    const auto open = searcher.search(QStringLiteral("cafe"), rows, {QStringLiteral("t1")});
    ASSERT_EQ(open.size(), 4);
    EXPECT_EQ(open[3], (FindMatch{"t0", "t1", "out", 0, true})) << "a stretch's matches name its first item";
}

TEST(FindIndex, MatchingRules)
{
    struct Case {
        const char *query;
        const char *text;
        int matches;
    };
    // Matches do not overlap: "aa" is found in "aaaa" at 0 and 2, and in "aaa" only at 0. An empty
    // query matches nothing rather than every position.
    for (const Case &c :
         {Case{"aa", "aaaa", 2}, Case{"aa", "aaa", 1}, Case{"cafe", "Café CAFE", 2}, Case{"", "text", 0}, Case{"x", "", 0}}) {
        EXPECT_EQ(matchRanges(QString::fromUtf8(c.query), QString::fromUtf8(c.text)).size(), c.matches) << c.query << c.text;
    }

    // A query across two leaves finds nothing, though the joined text would hold it.
    const QList<TranscriptRow> rows{
        TranscriptRow::item(reply(QStringLiteral("r"), QStringLiteral("ends with foo\n\nbar begins")))};
    FindSearcher searcher;
    EXPECT_TRUE(searcher.search(QStringLiteral("foo bar"), rows, {}).isEmpty());
    // The query is a lone combining accent. Folding removes accents, so what remains is an empty
    // query, which must not match.
    EXPECT_TRUE(searcher.search(QStringLiteral("\u0301"), rows, {}).isEmpty()) << "a query that folds to nothing";
}

TEST(FindIndex, TheCacheReusesUnchangedItemsAndIsEmptiedWhenItOutgrowsTheRows)
{
    FindSearcher searcher;
    QList<TranscriptRow> rows;
    for (int i = 0; i < 300; ++i)
        rows << TranscriptRow::item(reply(QStringLiteral("r%1").arg(i), QStringLiteral("reply %1").arg(i)));
    // This search is run only to fill the cache, which keeps one entry for each item.
    searcher.search(QStringLiteral("reply"), rows, {});
    EXPECT_EQ(searcher.cachedEntries(), 300);

    // A reply that grew while streaming is cut again.
    rows[5] = TranscriptRow::item(reply(QStringLiteral("r5"), QStringLiteral("reply 5 and a needle")));
    // The row keeps the id r5, so an entry found by id alone would still hold the old text and
    // miss the needle.
    EXPECT_EQ(searcher.search(QStringLiteral("needle"), rows, {}).size(), 1);

    // 100 items against 300 entries: more than 2 × 100 + 64, so the cache is emptied.
    const auto matches = searcher.search(QStringLiteral("reply"), rows.mid(0, 100), {});
    // Each of the first 100 replies holds the word once, the changed r5 included.
    EXPECT_EQ(matches.size(), 100) << "the matches just found are still returned";
    // The cache is emptied whole, not cut down to the 100 items in use, so the next search has to
    // build its entries again.
    EXPECT_EQ(searcher.cachedEntries(), 0);
}
