// Find in chat on the manual clock: searching as the query changes, choosing and stepping through
// matches, loading older history for them, following the transcript and the status text.

#include "chat/session/HistoryPager.h"
#include "chat/session/SessionModel.h"
#include "chat/session/TranscriptRow.h"
#include "chat/window/ChatFind.h"
#include "chat/window/OpenTools.h"
#include "core/Clock.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The number becomes the id, so row(5, ...) is "r5", which is what currentRow() is compared with.
TranscriptRow row(int n, const QString &text)
{
    return TranscriptRow::item(AgentMessageItem{QStringLiteral("r%1").arg(n), text, {}});
}

// A chat whose rows load from the newest end, one earlier page at a time (0.05 s each).
struct FakeChat {
    // Pages are taken from the back, so the one next to the loaded rows arrives first and the
    // order stays unbroken.
    QList<QList<TranscriptRow>> earlier; // pages, oldest first
    QList<TranscriptRow> loaded;
    // Empty until watch() has been called, hence the checks before each call. There is one slot,
    // so a later watch() replaces the callback of an earlier one.
    std::function<void()> changed;
    int loads = 0;

    // The lambdas capture this, so the FakeChat must stay in place and outlive the ChatFind that
    // uses the source.
    ChatFind::Source source()
    {
        ChatFind::Source s;
        s.rows = [this] { return loaded; };
        s.hasEarlier = [this] { return !earlier.isEmpty(); };
        s.loadEarlier = [this](TaskHandle handle) -> QCoro::Task<bool> {
            // Waits on the test's manual clock, so a page lands only when the test advances time.
            // The emptiness check follows the wait because the pages may have been replaced in the
            // meantime.
            co_await sleep(seconds(0.05), handle);
            if (earlier.isEmpty())
                co_return false;
            ++loads;
            // The older page goes in front to keep the rows oldest first, and the callback runs
            // afterwards so that whoever reads rows() from it sees the page.
            loaded = earlier.takeLast() + loaded;
            if (changed)
                changed();
            co_return true;
        };
        s.watch = [this](QObject *, std::function<void()> f) {
            changed = std::move(f);
            return QList<QMetaObject::Connection>();
        };
        return s;
    }
    void set(QList<TranscriptRow> rows)
    {
        loaded = std::move(rows);
        if (changed)
            changed();
    }
};

// `count` rows "row i", those listed also holding "needle".
QList<TranscriptRow> rows(int from, int count, QList<int> needles = {})
{
    QList<TranscriptRow> out;
    // Needles are row numbers, not offsets into the page: rows(30, 10, {33}) makes r30 to r39 with
    // the needle in r33.
    for (int i = from; i < from + count; ++i)
        out << row(i, needles.contains(i) ? QStringLiteral("row %1 needle").arg(i) : QStringLiteral("row %1").arg(i));
    return out;
}

// Member order matters: find is declared last and so destroyed first, while the chat and the open
// tools it refers to still exist, and the manual clock outlives them all.
class ChatFindTest : public ::testing::Test {
protected:
    ScopedManualClock clock;
    FakeChat chat;
    OpenTools tools;
    std::unique_ptr<ChatFind> find;

    // A search here runs in one slice, however busy the machine: the sliced tests below set their
    // own slices.
    void make()
    {
        find = std::make_unique<ChatFind>(chat.source(), &tools);
        // Set before the tests open the find, since opening can already start a search. A slice
        // that is never full lets the search finish inside the call, so tests can read the matches
        // without running the event loop.
        find->sliceFull = [](qsizetype, qint64) { return false; };
    }
    // Gives an empty string when no match is chosen, so a comparison then fails instead of
    // indexing with an empty optional.
    QString currentRow() const { return find->current() ? find->matches()[*find->current()].row : QString(); }
};

} // namespace

TEST_F(ChatFindTest, LongChatsSearchAfterAPauseInTyping)
{
    // The two counts lie on either side of the limit: 200 rows are searched at once, 201 wait for
    // the pause.
    for (const int count : {200, 201}) {
        chat.set(rows(0, count, {3}));
        make();
        find->open();
        QSignalSpy searches(find.get(), &ChatFind::matchesChanged);
        find->setQuery(QStringLiteral("need"));
        find->setQuery(QStringLiteral("needle"));
        if (count == 200) {
            EXPECT_EQ(find->matchCount(), 1) << "short chats search on every keystroke";
            continue;
        }
        EXPECT_EQ(find->matchCount(), 0);
        // The two advances, 0.09 s and then 0.02 s, bracket the pause: nothing is searched after
        // 0.09 s, and the search has run by 0.11 s in all.
        clock.clock.advanceSeconds(0.09);
        EXPECT_EQ(find->matchCount(), 0);
        clock.clock.advanceSeconds(0.02);
        EXPECT_EQ(find->matchCount(), 1);
        EXPECT_EQ(searches.size(), 1) << "once, after the last keystroke";
    }
}

TEST_F(ChatFindTest, QueryEditsAndStatus)
{
    chat.set(rows(0, 20, {2, 5, 9}));
    make();
    find->open(QStringLiteral("needle"));
    EXPECT_EQ(find->statusText(), QStringLiteral("3 of 3")) << "at the newest end the last match is chosen";
    ASSERT_TRUE(find->highlight());
    EXPECT_EQ(find->highlight()->items.size(), 3);

    QSignalSpy requests(find.get(), &ChatFind::requestChanged);
    // In these rows "needle" ends the text, so a search for it with the space kept would find
    // nothing. The current match staying at index 2 shows that the space does not count.
    find->setQuery(QStringLiteral("needle "));
    EXPECT_EQ(requests.size(), 0) << "a trailing space searches nothing again";
    EXPECT_EQ(find->current(), 2);

    // An empty query leaves the status blank, unlike a query without matches, which reports "Not
    // found".
    find->setQuery(QString());
    EXPECT_EQ(find->matchCount(), 0);
    EXPECT_FALSE(find->highlight());
    EXPECT_EQ(find->statusText(), QString());

    find->setQuery(QStringLiteral("nothing like it"));
    EXPECT_EQ(find->statusText(), QStringLiteral("Not found"));
    EXPECT_FALSE(find->canStep());
}

TEST(ChatFindSelection, SearchesTheFirstLineThatIsNotEmpty)
{
    // Leading spaces belong to the line and stay, while "\r\n" leaves no stray "\r" behind. An
    // empty selection gives no text at all, which differs from one made of line breaks.
    const struct {
        QString selection;
        std::optional<QString> searched;
    } cases[] = {
        {QStringLiteral("\nsecond\nthird"), QStringLiteral("second")},
        {QStringLiteral("one line"), QStringLiteral("one line")},
        {QStringLiteral("\r\n\r\n  indented\r\nnext"), QStringLiteral("  indented")},
        // A text view's paragraph breaks, and the other line breaks.
        {QStringLiteral("\u2029first\u2029second"), QStringLiteral("first")},
        {QStringLiteral("a\u2028b"), QStringLiteral("a")},
        {QStringLiteral("\x0b\x0cx\u0085y"), QStringLiteral("x")},
        // Only line breaks: the whole selection.
        {QStringLiteral("\n\n"), QStringLiteral("\n\n")},
        {QString(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChatFind::textForFind(c.selection), c.searched) << c.selection.toStdString();
}

TEST_F(ChatFindTest, UseSelectionOpensOnlyWithASelection)
{
    chat.set(rows(0, 20, {2, 5, 9}));
    make();
    EXPECT_FALSE(find->openWithSelection(QString()));
    EXPECT_FALSE(find->isOpen());
    // The selection is cut down to its first non-empty line before the search, and the matches are
    // there on return without advancing the clock.
    EXPECT_TRUE(find->openWithSelection(QStringLiteral("\nneedle\nother")));
    EXPECT_TRUE(find->isOpen());
    EXPECT_EQ(find->query(), QStringLiteral("needle"));
    EXPECT_EQ(find->matchCount(), 3);
}

TEST_F(ChatFindTest, SearchStartsFromTheReadersPlace)
{
    chat.set(rows(0, 20, {2, 5, 9}));
    make();
    QString inSight = QStringLiteral("r4");
    // Captures inSight by reference, so the assignment further down changes what the next open()
    // sees.
    find->rowInSight = [&inSight] { return std::optional<QString>(inSight); };
    find->open(QStringLiteral("needle"));
    // With r4 in sight the search takes the first match from there downwards, so r2 is passed over
    // for r5.
    EXPECT_EQ(currentRow(), QStringLiteral("r5"));
    find->close();

    inSight = QStringLiteral("r12");
    find->open();
    EXPECT_EQ(currentRow(), QStringLiteral("r9")) << "opening again searches at once; none below: the last";
    EXPECT_EQ(find->query(), QStringLiteral("needle"));
}

TEST_F(ChatFindTest, SteppingWrapsOnceTheHistoryIsComplete)
{
    chat.set(rows(0, 20, {2, 5}));
    make();
    find->open(QStringLiteral("needle"));
    QSignalSpy requests(find.get(), &ChatFind::requestChanged);
    // Opening chose r5, the last match. No older pages exist, so next() can wrap straight to r2
    // without loading.
    find->next();
    EXPECT_EQ(currentRow(), QStringLiteral("r2"));
    const auto first = find->request();
    find->next();
    find->previous();
    EXPECT_EQ(currentRow(), QStringLiteral("r2"));
    EXPECT_EQ(find->request()->match, first->match);
    EXPECT_NE(find->request()->id, first->id) << "the same match again is a new request";
    find->previous();
    EXPECT_EQ(currentRow(), QStringLiteral("r5"));
    // One request for each of the four steps; the one made by opening came before the spy.
    EXPECT_EQ(requests.size(), 4);
}

TEST_F(ChatFindTest, NextPastTheLastLoadsTheWholeHistoryForTheFirstMatch)
{
    chat.earlier = {rows(0, 10, {1}), rows(10, 10), rows(20, 10, {25})};
    chat.set(rows(30, 10, {33}));
    make();
    find->open(QStringLiteral("needle"));
    // The plus says that the count covers just the loaded rows while older pages remain.
    EXPECT_EQ(find->statusText(), QStringLiteral("1 of 1+"));
    // Wrapping forward needs the first match of the whole chat, which is known only once the
    // oldest page is in. So the match in r25 does not end the loading.
    find->next();
    EXPECT_TRUE(find->searchingOlder());
    EXPECT_EQ(find->statusText(), QStringLiteral("1 of 1+"));
    find->previous(); // ignored while searching older
    // The three pages take 0.05 s each, so one second covers them all.
    clock.clock.advanceSeconds(1);
    EXPECT_FALSE(find->searchingOlder());
    EXPECT_EQ(chat.loads, 3);
    EXPECT_EQ(currentRow(), QStringLiteral("r1"));
    // All pages are loaded, so the plus is gone: r1, r25 and r33 make three matches, with r1 the
    // first.
    EXPECT_EQ(find->statusText(), QStringLiteral("1 of 3"));
}

TEST_F(ChatFindTest, PreviousBeforeTheFirstLoadsUntilAnEarlierMatch)
{
    chat.earlier = {rows(0, 10, {1}), rows(10, 10, {12, 15}), rows(20, 10)};
    chat.set(rows(30, 10, {33}));
    make();
    find->open(QStringLiteral("needle"));
    // Going backwards needs just the nearest earlier match. The page r20 to r29 has none, the next
    // one holds r12 and r15, and r15 is the nearer.
    find->previous();
    clock.clock.advanceSeconds(1);
    EXPECT_EQ(chat.loads, 2) << "stops at the page that holds an earlier match";
    EXPECT_EQ(currentRow(), QStringLiteral("r15"));
    // The oldest page is still unread, so the plus stays: r12, r15 and r33 are known, and r15 is
    // the second.
    EXPECT_EQ(find->statusText(), QStringLiteral("2 of 3+"));
}

TEST_F(ChatFindTest, NoMatchLoadedSearchesOlderHistory)
{
    chat.earlier = {rows(0, 10, {4, 7}), rows(10, 10)};
    chat.set(rows(20, 10));
    make();
    find->open(QStringLiteral("needle"));
    EXPECT_TRUE(find->searchingOlder());
    // The status stays blank during the older search, as "Not found" would be premature with pages
    // still unread.
    EXPECT_EQ(find->statusText(), QString());
    clock.clock.advanceSeconds(1);
    EXPECT_EQ(currentRow(), QStringLiteral("r7")) << "the newest match found";

    // With nothing anywhere, the whole history is read and then it says so.
    chat.earlier = {rows(100, 5)};
    chat.set(rows(200, 5));
    make();
    find->open(QStringLiteral("needle"));
    clock.clock.advanceSeconds(1);
    EXPECT_EQ(find->statusText(), QStringLiteral("Not found"));
}

TEST_F(ChatFindTest, ANewQueryStopsTheOlderSearchAndKeepsItsOwnState)
{
    chat.earlier = {rows(0, 10, {1}), rows(10, 10), rows(20, 10)};
    chat.set(rows(30, 10, {31}));
    make();
    // Nothing loaded matches this query, so opening starts the older search that the next query
    // has to stop.
    find->open(QStringLiteral("zebra"));
    EXPECT_TRUE(find->searchingOlder());
    find->setQuery(QStringLiteral("needle"), true);
    EXPECT_FALSE(find->searchingOlder());
    EXPECT_EQ(currentRow(), QStringLiteral("r31"));
    clock.clock.advanceSeconds(1);
    // The page already asked for may still arrive or be dropped, and both are accepted. Its rows,
    // r20 to r29, hold no needle, so the current match is r31 either way.
    EXPECT_LE(chat.loads, 1) << "only the page in flight";
    EXPECT_FALSE(find->searchingOlder());
    EXPECT_EQ(currentRow(), QStringLiteral("r31"));
}

TEST_F(ChatFindTest, TranscriptChangesRefreshOnceAndKeepTheCurrentMatch)
{
    chat.set(rows(0, 10, {5, 8}));
    make();
    find->open(QStringLiteral("needle"));
    find->previous();
    ASSERT_EQ(currentRow(), QStringLiteral("r5"));
    QSignalSpy requests(find.get(), &ChatFind::requestChanged);
    QSignalSpy refreshes(find.get(), &ChatFind::matchesChanged);

    auto more = rows(0, 10, {1, 5, 8});
    chat.set(more);
    more << row(10, QStringLiteral("needle"));
    chat.set(more);
    // Both changes have reached the find, but its refresh waits for a delay, so the old count
    // still stands.
    EXPECT_EQ(find->matchCount(), 2);
    clock.clock.advanceSeconds(0.25);
    EXPECT_EQ(refreshes.size(), 1) << "several changes, one refresh";
    EXPECT_EQ(find->matchCount(), 4);
    EXPECT_EQ(currentRow(), QStringLiteral("r5")) << "the same match, at its new index";
    // The new match in r1 comes before r5, so the index goes from 0 to 1 while the match itself
    // stays the same.
    EXPECT_EQ(find->current(), 1);
    EXPECT_EQ(requests.size(), 0) << "a refresh never moves the view";

    // Opening a tool card adds its output within the delay.
    ToolCallItem call;
    call.id = QStringLiteral("t");
    call.title = QStringLiteral("Run");
    call.output = QStringLiteral("needle in output");
    more << TranscriptRow::item(call);
    chat.set(more);
    clock.clock.advanceSeconds(0.3);
    // The needle is in the output of a card that is still closed, and closed output is not
    // searched, so the count stays at 4.
    EXPECT_EQ(find->matchCount(), 4);
    // The rows do not change here: opening the card is enough to bring about the refresh that
    // finds the fifth match.
    tools.setOpen(QStringLiteral("t"), true);
    clock.clock.advanceSeconds(0.3);
    EXPECT_EQ(find->matchCount(), 5);

    // A closed find ignores changes.
    find->close();
    chat.set(rows(0, 3, {0}));
    clock.clock.advanceSeconds(1);
    EXPECT_EQ(find->matchCount(), 0);
    EXPECT_FALSE(find->highlight());
}

TEST_F(ChatFindTest, ClosingReturnsToThePlaceOnlyWhenTheReaderStayed)
{
    chat.set(rows(0, 10, {5}));
    make();
    struct Case {
        bool moved;
        std::optional<double> landed;
        double offset;
        bool returns;
    };
    // The reader counts as staying when less than 4 away from where the find landed: 103.9 against
    // 100 returns, 104 does not. Without a landing place the offset is not compared, and a reader
    // who moved is left alone even at the exact spot.
    for (const Case &c : {Case{false, std::nullopt, 300, true}, Case{false, 100.0, 103.9, true}, Case{false, 100.0, 104, false},
                          Case{true, 100.0, 100, false}}) {
        find->open(QStringLiteral("needle"));
        // Set after open(), so that nothing open() does to these two fields can overwrite the
        // case.
        find->readerMovedSinceOpen = c.moved;
        find->landedAt = c.landed;
        EXPECT_EQ(find->returnsOnClose(c.offset), c.returns) << c.moved << c.offset;
        find->close();
    }
    find->setQuery(QStringLiteral("zzz"));
    find->open();
    EXPECT_FALSE(find->returnsOnClose(0)) << "no match was shown";
}

// Long chats are searched a few rows at a time on the event loop: here two items a slice.
class SlicedFindTest : public ChatFindTest {
protected:
    void makeSliced()
    {
        // make() installs its own sliceFull, so the two-item slice has to be set after it.
        make();
        find->sliceFull = [](qsizetype items, qint64) { return items >= 2; };
    }
    // Runs the event loop until the count is done; the number of turns it took.
    int countToEnd()
    {
        // The cap of 1000 turns keeps a count that never finishes from hanging the test; the
        // expectations after it then fail instead.
        int turns = 0;
        while (find->counting() && turns < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            ++turns;
        }
        return turns;
    }
};

TEST_F(SlicedFindTest, TheMatchToShowComesFirstAndTheCountFollows)
{
    // The reader's place decides where the search starts, so the chosen match is the same as a
    // search in one pass would choose, in any slicing.
    struct Case {
        std::optional<QString> inSight;
        QString chosen;
        int index;
    };
    // With needles in r2, r14, r20 and r27, r10 in sight leads to r14. No place, a place past the
    // last match and a row that is not in the chat all lead to the last match, r27.
    for (const Case &c :
         {Case{std::nullopt, QStringLiteral("r27"), 3}, Case{QStringLiteral("r10"), QStringLiteral("r14"), 1},
          Case{QStringLiteral("r28"), QStringLiteral("r27"), 3}, Case{QStringLiteral("gone"), QStringLiteral("r27"), 3}}) {
        chat.set(rows(0, 30, {2, 14, 20, 27}));
        makeSliced();
        find->rowInSight = [c] { return c.inSight; };
        QSignalSpy requests(find.get(), &ChatFind::requestChanged);
        find->open(QStringLiteral("needle"));
        // Stops at the first turn that has chosen a match, which leaves the count unfinished for
        // the checks that follow.
        for (int i = 0; i < 100 && !find->current(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        EXPECT_TRUE(find->counting()) << c.chosen.toStdString();
        EXPECT_EQ(currentRow(), c.chosen) << "shown before the count is done";
        EXPECT_TRUE(find->statusText().endsWith(QLatin1Char('+')));
        EXPECT_GT(countToEnd(), 2) << "several turns of the event loop";
        EXPECT_FALSE(find->counting());
        EXPECT_EQ(find->matchCount(), 4);
        EXPECT_EQ(find->currentIndex(), c.index) << "the same match, at its place among all";
        EXPECT_EQ(currentRow(), c.chosen);
        EXPECT_EQ(requests.size(), 1) << "the count does not move the view again";
        ASSERT_TRUE(find->highlight());
        EXPECT_EQ(find->highlight()->items.size(), 4);
        EXPECT_EQ(find->statusText(), QStringLiteral("%1 of 4").arg(c.index + 1));
    }
}

TEST_F(SlicedFindTest, StepsWaitForTheCountAndAQueryChangeDropsIt)
{
    chat.set(rows(0, 30, {2, 14, 27}));
    makeSliced();
    find->open(QStringLiteral("needle"));
    find->next(); // past the last: wraps to the first once counted
    find->next();
    countToEnd();
    // Steps made during the count are kept, not dropped: from r27 the first wraps to r2 and the
    // second goes on to r14.
    EXPECT_EQ(currentRow(), QStringLiteral("r14"));

    // A new query stops the running count; nothing of it shows up later.
    find->setQuery(QStringLiteral("row 1"), true);
    ASSERT_TRUE(find->counting());
    find->setQuery(QStringLiteral("zzz"), true);
    countToEnd();
    EXPECT_EQ(find->matchCount(), 0);
    EXPECT_EQ(find->statusText(), QStringLiteral("Not found"));

    // A transcript change while counting is searched again after the count.
    find->setQuery(QStringLiteral("needle"), true);
    auto more = rows(0, 30, {2, 14, 27});
    more << row(30, QStringLiteral("needle"));
    chat.set(more);
    // Lets the refresh delay run out while the count is still going; countToEnd() then has to see
    // both the count and the search after it to their end.
    clock.clock.advanceSeconds(0.3);
    countToEnd();
    EXPECT_EQ(find->matchCount(), 4);
    // The added r30 is now the last match, so a search that chose afresh from the newest end would
    // land there.
    EXPECT_EQ(currentRow(), QStringLiteral("r27")) << "the refresh keeps the match the search chose";
}

TEST_F(SlicedFindTest, OlderHistoryIsSearchedPageByPageInSlices)
{
    chat.earlier = {rows(0, 10, {1}), rows(10, 10), rows(20, 10)};
    chat.set(rows(30, 10, {33}));
    makeSliced();
    find->open(QStringLiteral("needle"));
    // The count of the loaded rows is finished first, so next() acts at once and starts loading
    // older pages.
    countToEnd();
    find->next();
    for (int i = 0; i < 100 && find->searchingOlder(); ++i) {
        // Each round needs both steps: the clock delivers a page, and the event loop runs the
        // slices that search it.
        clock.clock.advanceSeconds(0.05);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    EXPECT_FALSE(find->searchingOlder());
    EXPECT_EQ(chat.loads, 3);
    EXPECT_EQ(currentRow(), QStringLiteral("r1"));
    EXPECT_EQ(find->statusText(), QStringLiteral("1 of 2"));
}

// ---- Following a chat model ----------------------------------------------------------------

namespace {

EventEnvelope chatEvent(qint64 seq, SessionEvent::Value value)
{
    EventEnvelope e;
    e.sessionId = QStringLiteral("chat");
    e.seq = seq;
    // One second per sequence number, so times follow the same order as the numbers, for older
    // pages too.
    e.at = Date::fromReference(800000000.0 + double(seq));
    e.event.value = std::move(value);
    return e;
}

// One turn: a message, a tool call, a reply in two pieces, the plan, an approval; the approval of
// the turn before is resolved. Some of them hold "needle". Ids begin with `prefix`.
QList<EventEnvelope> chatTurn(qint64 &seq, int n, const QString &prefix)
{
    const QString needle = QStringLiteral(" needle");
    ToolCallFields call;
    call.toolCallId = prefix + QStringLiteral("-t%1").arg(n);
    call.title = QStringLiteral("Run %1").arg(n) + (n % 2 ? needle : QString());
    // Braces evaluate their entries from left to right, so the numbers rise in list order: from
    // 1000 the first turn gets 1001 to 1006. seq is a reference, and the next turn carries on from
    // there.
    QList<EventEnvelope> out{
        chatEvent(
            ++seq,
            SessionEvent::UserMessage{{Content{Content::Text{QStringLiteral("turn %1").arg(n) + (n % 3 ? QString() : needle)}}},
                                      std::nullopt,
                                      prefix + QString::number(n)}),
        chatEvent(++seq, SessionEvent::ToolCall{call}),
        chatEvent(++seq, SessionEvent::AgentMessage{QStringLiteral("reply %1").arg(n)}),
        chatEvent(++seq, SessionEvent::AgentMessage{n % 4 ? QStringLiteral(" and so on") : needle}),
        chatEvent(++seq, SessionEvent::Plan{{PlanEntry{QStringLiteral("step %1").arg(n), QStringLiteral("pending"), {}}}}),
        chatEvent(++seq,
                  SessionEvent::ApprovalRequest{ApprovalRequest{
                      prefix + QString::number(n), {}, QStringLiteral("rm needle %1").arg(n), {}, {}, {}, {}, {}}}),
    };
    // The first turn has no approval before it, so it makes six events and the later ones seven.
    // The approval of the newest turn stays open.
    if (n > 1)
        out << chatEvent(++seq, SessionEvent::ApprovalResolved{prefix + QString::number(n - 1), QStringLiteral("once"), {}, {}});
    return out;
}

} // namespace

TEST_F(ChatFindTest, TheMatchesFollowAChatModelByWhatChangedInIt)
{
    // Live turns, pages of older history in front and settled rows replaced in place: after
    // every refresh the matches are what a search of all the rows gives, found by searching
    // only what changed (the count never runs again), and the chosen match stays chosen.
    SessionInfo info;
    info.id = QStringLiteral("chat");
    SessionModel model(info, nullptr, false);
    model.history().keepsEvents = true;
    qint64 seq = 1000;
    for (int n = 1; n <= 8; ++n)
        model.applyEvents(chatTurn(seq, n, QStringLiteral("new")));
    find = std::make_unique<ChatFind>(ChatFind::Source::chat(&model), &tools);
    find->sliceFull = [](qsizetype, qint64) { return false; };
    find->open(QStringLiteral("needle"));
    ASSERT_GT(find->matchCount(), 0);
    find->previous();
    find->previous();
    // Kept as a copy, because refreshes replace the matches and older pages in front shift their
    // indexes.
    const FindMatch chosen = find->matches()[*find->current()];
    // Created after the opening search, so any signal it records comes from a refresh that counted
    // again.
    QSignalSpy counts(find.get(), &ChatFind::countingChanged);

    const auto expectAsSearched = [&](const char *where) {
        SCOPED_TRACE(where);
        // A searcher without earlier state goes through all the rows and serves as the reference
        // for the find's step-by-step result.
        FindSearcher fresh;
        const auto all = fresh.search(QStringLiteral("needle"), model.settledRows() + model.liveRows(), {});
        ASSERT_EQ(find->matches(), all);
        ASSERT_TRUE(find->current());
        EXPECT_EQ(find->matches()[*find->current()], chosen);
        ASSERT_TRUE(find->highlight());
        // The highlight names items, not matches, so an item with several matches appears once.
        QSet<QString> items;
        for (const FindMatch &match : all)
            items.insert(match.item);
        EXPECT_EQ(find->highlight()->items, items);
    };
    int pages = 0;
    for (int n = 9; n <= 14; ++n) {
        // Time moves on after every single event, so each kind of change gets its own refresh and
        // check instead of being merged with its neighbours.
        for (const auto &e : chatTurn(seq, n, QStringLiteral("new"))) {
            model.handle(e);
            clock.clock.advanceSeconds(0.25);
            expectAsSearched(qPrintable(QStringLiteral("seq %1").arg(e.seq)));
        }
        // A page of older turns now and then.
        if (n % 2 == 0) {
            // Each page lies before the one before it.
            qint64 older = 1000 - 100 * ++pages;
            // The first page starts at 901 and its three turns use 20 numbers, up to 920; the
            // second starts at 801. The pages therefore never overlap, and the prefix keeps their
            // ids apart.
            QList<EventEnvelope> page;
            for (int k = 1; k <= 3; ++k)
                page += chatTurn(older, k, QStringLiteral("old%1-").arg(pages));
            const qsizetype rowsBefore = model.settledRows().size();
            model.applyHistory(page);
            // Makes sure that the page really added rows; otherwise the comparison after it would
            // pass without testing anything.
            ASSERT_GT(model.settledRows().size(), rowsBefore);
            clock.clock.advanceSeconds(0.25);
            expectAsSearched(qPrintable(QStringLiteral("page before turn %1").arg(n)));
        }
    }
    EXPECT_EQ(counts.size(), 0) << "no refresh searched all the rows again";
}
