#include "chat/window/ChatViewState.h"
#include "chat/window/MarksRead.h"

#include "chat/session/SessionModel.h"
#include "core/Defaults.h"

#include "LongChat.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class PagingTest : public ::testing::Test {
protected:
    std::unique_ptr<ChatViewState> view(SessionModel &model)
    {
        auto state = std::make_unique<ChatViewState>(&model, connection.id);
        state->setDefaults(&defaults);
        return state;
    }
    // The list after a change of content: `fromBottom` above the end of `content` points.
    static ScrollSpot spot(double content, double fromBottom = 0, double screen = 600)
    {
        return ScrollSpot::of(content - screen - fromBottom, content, screen);
    }
    // Puts `extra` rows in front of the settled rows, as an applied history page does.
    static void prepend(SessionModel &model, int extra)
    {
        TranscriptRows rows;
        for (int i = 0; i < extra; ++i)
            rows.append(TranscriptRow::item(AgentMessageItem{QStringLiteral("older-%1").arg(i)}));
        model.setSettledRows(rows + model.settledRows());
        model.setEarlierRows(model.earlierRows() + extra);
    }

    // The first shown row after each batch of a reveal of the page above `first`.
    static QList<int> batches(int first)
    {
        QList<int> shown;
        const int end = std::max(0, first - ChatViewState::pageRows);
        for (int at = first - ChatViewState::revealBatch; at > end; at -= ChatViewState::revealBatch)
            shown << at;
        return shown << end;
    }
    // The frames a reveal takes to put a whole page in, a batch each.
    void revealFrames(int frames = ChatViewState::pageRows / ChatViewState::revealBatch)
    {
        for (int i = 0; i < frames; ++i)
            clock.clock.advanceSeconds(ChatViewState::frame);
    }

    ScopedManualClock clock;
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    SampleConnection connection;
};

TEST_F(PagingTest, AShortChatShowsEverythingWithoutTheControl)
{
    auto chat = LongChat::model(connection, 44);
    ASSERT_EQ(chat->settledRows().size(), 44);
    auto state = view(*chat);
    EXPECT_EQ(state->firstShown(), 0);
    EXPECT_FALSE(state->showsEarlierControl());
}

TEST_F(PagingTest, RevealsPagesFromMemoryKeepingThePlace)
{
    auto chat = LongChat::model(connection, 130);
    auto state = view(*chat);
    QSignalSpy scrolls(state.get(), &ChatViewState::scrollTo);
    EXPECT_EQ(state->firstShown(), 70);
    EXPECT_TRUE(state->showsEarlierControl());

    // The page comes in a batch a frame, the nearest rows first; each batch keeps the distance
    // from the bottom that the view had before it.
    state->geometry(spot(4000, 300));
    state->showEarlier();
    QList<int> shown{state->firstShown()};
    ASSERT_TRUE(state->scroll().kept);
    EXPECT_EQ(state->scroll().kept->fromBottom, 300);
    EXPECT_TRUE(state->revealing());

    // A second press before the rows landed does nothing.
    state->showEarlier();
    EXPECT_EQ(state->firstShown(), shown.last());

    double content = 4000;
    while (state->revealing()) {
        // The batch's rows land: the list keeps its distance from the bottom.
        content += 400;
        state->geometry(spot(content, 300));
        ASSERT_EQ(scrolls.size(), shown.size());
        EXPECT_EQ(scrolls.last().first().toDouble(), content - 300 - 600);
        EXPECT_FALSE(state->scroll().kept);
        clock.clock.advanceSeconds(ChatViewState::frame);
        shown << state->firstShown();
    }
    EXPECT_EQ(shown, batches(70));
    EXPECT_GT(shown.size(), 3);

    clock.clock.advanceSeconds(2);
    state->showEarlier();
    revealFrames();
    EXPECT_EQ(state->firstShown(), 0);
    clock.clock.advanceSeconds(2);
    state->showEarlier(); // nothing hidden, nothing on the daemon
    EXPECT_EQ(state->firstShown(), 0);
    EXPECT_FALSE(state->showsEarlierControl());
}

// A stretch set while a reveal is under way (the reader back at the newest rows, a find match)
// ends it: no batch of the reveal comes after.
TEST_F(PagingTest, AStretchSetDuringARevealEndsIt)
{
    auto chat = LongChat::model(connection, 300);
    auto state = view(*chat);
    state->scroll().setFollowing(false);
    state->showEarlier();
    EXPECT_EQ(state->firstShown(), 240 - ChatViewState::revealBatch);
    state->showRow(200);
    EXPECT_FALSE(state->revealing());
    revealFrames();
    EXPECT_EQ(state->firstShown(), 198);

    clock.clock.advanceSeconds(2);
    state->showEarlier();
    ASSERT_TRUE(state->revealing());
    state->scroll().setFollowing(true);
    EXPECT_FALSE(state->revealing());
    revealFrames();
    EXPECT_EQ(state->firstShown(), 240) << "the newest page, as it was";
}

TEST_F(PagingTest, AnIgnoredPressIsReleasedWhenNoHeightChangeComes)
{
    auto chat = LongChat::model(connection, 200);
    auto state = view(*chat);
    EXPECT_EQ(state->firstShown(), 140);
    state->showEarlier();
    revealFrames();
    EXPECT_EQ(state->firstShown(), 80);
    state->showEarlier();
    revealFrames();
    EXPECT_EQ(state->firstShown(), 80) << "held while the first page is kept";
    clock.clock.advanceSeconds(ChatViewState::keptRelease);
    EXPECT_FALSE(state->scroll().kept);
    state->showEarlier();
    revealFrames();
    EXPECT_EQ(state->firstShown(), 20);

    // A release left over from an earlier reveal never lets go of a later one early.
    state->geometry(spot(3000));
    clock.clock.advanceSeconds(ChatViewState::keptRelease - 0.2);
    state->geometry(spot(3500));
    state->showEarlier();
    ASSERT_TRUE(state->scroll().kept);
    clock.clock.advanceSeconds(0.3);
    EXPECT_TRUE(state->scroll().kept);
}

TEST_F(PagingTest, ARevealHoldsTheReadersRowInsteadOfTheGuessedDistance)
{
    auto chat = LongChat::model(connection, 130);
    auto state = view(*chat);
    QSignalSpy scrolls(state.get(), &ChatViewState::scrollTo);
    QSignalSpy holds(state.get(), &ChatViewState::holdRow);
    QSignalSpy releases(state.get(), &ChatViewState::releaseRow);
    // The list is told once the page's rows are in, so that it can lay them out at once.
    QList<int> shownAtPageIn;
    QObject::connect(state.get(), &ChatViewState::heldPageIn, state.get(), [&] { shownAtPageIn << state->firstShown(); });
    const QString first = chat->settledRows().at(70).id();
    state->scroll().setFollowing(false);
    state->geometry(spot(4000, 3400));
    state->scroll().trackRow(ChatScrollState::bottomID, -50, -49);
    state->scroll().trackRow(chat->settledRows().at(71).id(), 80, 120);
    state->scroll().trackRow(first, 30, 66);
    state->showEarlier();
    ASSERT_EQ(holds.size(), 1);
    EXPECT_EQ(holds.first().first().toString(), first) << "the row at the top of the view";
    EXPECT_TRUE(state->holdsRow());
    EXPECT_EQ(shownAtPageIn, QList<int>{70 - ChatViewState::revealBatch}) << "the first batch";

    // The list's guessed height changes as the rows land: the list keeps the row, the state
    // scrolls nowhere, and the list's own shift is no move of the reader.
    state->geometry(spot(7000, 3400));
    EXPECT_TRUE(scrolls.isEmpty());
    const Duration lastMove = chat->lastReaderMove;
    state->shifted(40);
    state->geometry(spot(7000, 3400 - 40));
    EXPECT_EQ(chat->lastReaderMove, lastMove);
    EXPECT_FALSE(state->scroll().kept);
    // The row at the top of the view is held again for each batch, and let go once, a while
    // after the reveal.
    clock.clock.advanceSeconds(ChatViewState::keptRelease);
    EXPECT_EQ(shownAtPageIn, batches(70));
    ASSERT_EQ(holds.size(), shownAtPageIn.size());
    for (const QList<QVariant> &hold : holds)
        EXPECT_EQ(hold.first().toString(), first);
    EXPECT_EQ(releases.size(), 1);
    EXPECT_FALSE(state->holdsRow());

    // With no row in view to hold, the distance from the bottom is kept.
    state->scroll().tops.clear();
    state->showEarlier();
    EXPECT_EQ(holds.size(), shownAtPageIn.size());
    EXPECT_FALSE(state->holdsRow());
    state->geometry(spot(9000, 3360));
    ASSERT_EQ(scrolls.size(), 1);
    EXPECT_EQ(scrolls.first().first().toDouble(), 9000 - 3360 - 600);
}

TEST_F(PagingTest, PagesFromTheDaemonArePinnedAndRevealedUpward)
{
    auto chat = LongChat::model(connection, 40);
    chat->setHasEarlier(true);
    auto state = view(*chat);
    int loads = 0;
    state->setPageLoader([&loads](SessionModel &model) -> QCoro::Task<bool> {
        ++loads;
        prepend(model, 75);
        co_return true;
    });
    EXPECT_EQ(state->firstShown(), 0);
    EXPECT_TRUE(state->showsEarlierControl());
    state->showEarlier();
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(chat->settledRows().size(), 115);
    revealFrames();
    EXPECT_EQ(state->firstShown(), 15) << "rows 15 to 74 of the page appear above the former first row";

    // The rest of the page comes from memory; then an empty page reveals nothing and keeps the pin.
    clock.clock.advanceSeconds(2);
    state->showEarlier();
    revealFrames();
    EXPECT_EQ(state->firstShown(), 0);
    EXPECT_EQ(loads, 1);
    chat->setHasEarlier(true);
    state->setPageLoader([&loads](SessionModel &) -> QCoro::Task<bool> {
        ++loads;
        co_return false;
    });
    clock.clock.advanceSeconds(2);
    state->showEarlier();
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(state->firstShown(), 0);
    EXPECT_EQ(state->shownFrom(), -75);
}

TEST_F(PagingTest, FollowingKeepsTheNewestRowsAndReadingAboveStopsTheStretch)
{
    auto chat = LongChat::model(connection, 100);
    auto state = view(*chat);
    EXPECT_EQ(state->firstShown(), 40);
    TranscriptRows more = chat->settledRows();
    for (int i = 0; i < 10; ++i)
        more.append(TranscriptRow::item(AgentMessageItem{QStringLiteral("new-%1").arg(i)}));
    chat->setSettledRows(more);
    EXPECT_EQ(state->firstShown(), 50) << "the ten oldest shown rows leave while following";

    state->scroll().setFollowing(false);
    more.append(TranscriptRow::item(AgentMessageItem{QStringLiteral("newer")}));
    chat->setSettledRows(more);
    EXPECT_EQ(state->firstShown(), 50) << "new rows no longer push rows out";

    state->scroll().setFollowing(true);
    EXPECT_FALSE(state->shownFrom());
    EXPECT_EQ(state->firstShown(), 51);
}

TEST_F(PagingTest, FindMatchesAboveTheStretchWidenIt)
{
    auto chat = LongChat::model(connection, 100);
    for (const auto &[index, first] : {std::pair{1, 0}, std::pair{7, 5}, std::pair{50, 40}}) {
        auto state = view(*chat);
        state->showRow(index);
        EXPECT_EQ(state->firstShown(), first) << index;
    }
}

TEST_F(PagingTest, GrowthWhileFollowingScrollsToTheBottom)
{
    auto chat = LongChat::model(connection, 20);
    auto state = view(*chat);
    QSignalSpy bottoms(state.get(), &ChatViewState::scrollToBottom);
    state->geometry(spot(3000));
    state->geometry(spot(3001, 1));
    EXPECT_EQ(bottoms.size(), 0) << "1 point away is at the bottom";
    state->geometry(spot(3100, 99));
    EXPECT_EQ(bottoms.size(), 1);
    // The list lands at the bottom: its own scroll, not the reader moving (a reader's move would
    // hold back the streamed rows); a move of the reader after it counts.
    const Duration lastMove = chat->lastReaderMove;
    clock.clock.advanceSeconds(1);
    state->geometry(spot(3100));
    EXPECT_EQ(chat->lastReaderMove, lastMove);
    state->geometry(spot(3100, 40));
    EXPECT_GT(chat->lastReaderMove, lastMove);
    EXPECT_FALSE(state->scroll().following());
    state->geometry(spot(3100));
    EXPECT_TRUE(state->scroll().following());

    // A message sent asks for the latest row at once, and once more a moment later.
    state->scroll().setFollowing(false);
    PendingMessage message;
    message.clientID = QStringLiteral("p1");
    chat->setPending({message});
    EXPECT_TRUE(state->scroll().following());
    EXPECT_EQ(bottoms.size(), 2);
    clock.clock.advanceSeconds(ChatViewState::followUp);
    EXPECT_EQ(bottoms.size(), 3);
}

TEST_F(PagingTest, OpeningAtTheBottomIgnoresMovesUntilSettled)
{
    auto chat = LongChat::model(connection, 20);
    auto state = view(*chat);
    EXPECT_FALSE(state->scroll().restoringPlace());
    state->open();
    EXPECT_EQ(state->scroll().openingUntil, ChatScrollState::distantFuture());
    clock.clock.advanceSeconds(ChatViewState::followUp);
    EXPECT_EQ(state->scroll().openingUntil, clock.clock.now().addingSeconds(ChatViewState::openingSettle));
    state->geometry(spot(3000));
    state->geometry(spot(3000, 500));
    EXPECT_TRUE(state->scroll().following()) << "still settling";
    clock.clock.advanceSeconds(ChatViewState::openingSettle);
    state->geometry(spot(3000, 600));
    EXPECT_FALSE(state->scroll().following());
}

// Stands in for the list: scrolling a row to the top puts it `drift` points off at first, then
// where it was asked.
struct FakeList {
    ChatViewState &state;
    double drift = 40;
    bool rowsAppear = true;
    QString target;
    void attach()
    {
        QObject::connect(&state, &ChatViewState::scrollRowToTop, [this](const QString &row) {
            target = row;
            if (rowsAppear)
                state.scroll().trackRow(row, drift, drift + 80);
        });
        QObject::connect(&state, &ChatViewState::scrollTo, [this](double fromTop) {
            const double before = state.scroll().lastSpot ? state.scroll().lastSpot->fromTop : 0;
            const double moved = fromTop - before;
            state.geometry(ScrollSpot::of(fromTop, 90000, 600));
            if (!target.isEmpty() && state.scroll().tops.contains(target))
                state.scroll().trackRow(target, state.scroll().tops.value(target) - moved,
                                        state.scroll().tops.value(target) - moved + 80);
        });
    }
};

TEST_F(PagingTest, ASavedPlaceComesBackInAFiveThousandRowChat)
{
    auto chat = LongChat::model(connection, 5000);
    const QString rowID = chat->settledRows().at(2000).id();
    chat->place = ChatPlace{rowID, 24, chat->state.seqOfItem().value(rowID), chat->lastSeq() - 4};
    auto state = view(*chat);
    EXPECT_TRUE(state->scroll().restoringPlace()) << "transparent from the first frame";
    FakeList list{*state};
    list.attach();
    state->geometry(ScrollSpot::of(0, 90000, 600));
    state->open();
    EXPECT_EQ(list.target, rowID);
    EXPECT_EQ(state->firstShown(), 2000);
    EXPECT_FALSE(state->scroll().following());
    EXPECT_TRUE(state->scroll().showingLatest()) << "newer events lie below";
    clock.clock.advanceSeconds(0.5);
    EXPECT_FALSE(state->scroll().restoringPlace());
    EXPECT_NEAR(state->scroll().tops.value(rowID), 24, 0.5);

    // Leaving saves the place again.
    state->savePlace();
    const auto saved = ChatPlaces::load(connection.id, chat->chatID(), defaults);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->rowID, rowID);
}

TEST_F(PagingTest, APlaceThatIsGoneOrNeverShowsStillEndsTheRestore)
{
    auto chat = LongChat::model(connection, 100);
    chat->place = ChatPlace{QStringLiteral("no-such-row"), 0, std::nullopt, chat->lastSeq()};
    auto gone = view(*chat);
    QSignalSpy bottoms(gone.get(), &ChatViewState::scrollToBottom);
    gone->open();
    EXPECT_FALSE(gone->scroll().restoringPlace());
    EXPECT_EQ(bottoms.size(), 1);

    chat->place = ChatPlace{chat->settledRows().at(10).id(), 0, std::nullopt, chat->lastSeq()};
    auto hidden = view(*chat);
    FakeList list{*hidden};
    list.rowsAppear = false;
    list.attach();
    hidden->open();
    clock.clock.advanceSeconds(ChatViewState::frame + ChatViewState::passSpacing * 29);
    EXPECT_TRUE(hidden->scroll().restoringPlace());
    clock.clock.advanceSeconds(ChatViewState::passSpacing + 2 * ChatViewState::frame);
    EXPECT_FALSE(hidden->scroll().restoringPlace()) << "ends after 30 passes";
}

TEST_F(PagingTest, AChatLeftWhileFollowingHasNoPlace)
{
    auto chat = LongChat::model(connection, 100);
    ChatPlaces::save(ChatPlace{QStringLiteral("x"), 1, std::nullopt, 1}, connection.id, chat->chatID(), defaults);
    auto state = view(*chat);
    state->scroll().trackRow(chat->settledRows().at(50).id(), 10, 100);
    state->savePlace();
    EXPECT_FALSE(ChatPlaces::load(connection.id, chat->chatID(), defaults));
    EXPECT_FALSE(chat->place);
}

TEST_F(PagingTest, TheHistorySpinnerShowsOnlyWhenItTakesLong)
{
    auto chat = LongChat::model(connection, 2);
    auto state = view(*chat);
    state->historyWaitStarted();
    clock.clock.advanceSeconds(0.2);
    EXPECT_FALSE(state->historySlow());
    clock.clock.advanceSeconds(0.3);
    EXPECT_TRUE(state->historySlow());
}

TEST_F(PagingTest, MarksReadAtMostOnceASecondWhileOnScreen)
{
    auto chat = LongChat::model(connection, 2);
    int marks = 0;
    MarksRead marker(chat.get(), [&marks] { ++marks; });
    qint64 seq = chat->lastSeq();
    const auto event = [&] {
        chat->applyEvents(LongChat::events(1, ++seq));
        ++seq;
    };

    event();
    EXPECT_EQ(marks, 0) << "not on screen";
    marker.setShown(true);
    EXPECT_EQ(marks, 1) << "the first mark goes at once";
    for (int i = 0; i < 5; ++i) {
        clock.clock.advanceSeconds(0.2);
        event();
    }
    EXPECT_EQ(marks, 2) << "events every 0.2 s mark once a second";
    clock.clock.advanceSeconds(1);
    EXPECT_EQ(marks, 3);

    marker.setBackground(true);
    clock.clock.advanceSeconds(2);
    event();
    clock.clock.advanceSeconds(2);
    EXPECT_EQ(marks, 3) << "nothing in the background";
    marker.setBackground(false);
    EXPECT_EQ(marks, 4);
}

} // namespace
