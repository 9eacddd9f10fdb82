/*
 * Feeds a ChatScrollState pairs of before and after spots under a hand-moved clock, and checks
 * what it concludes. A spot holds the view's place in the content, and observe says whether the
 * change between two spots was the reader's move. That answer and the new spot drive whether the
 * chat follows its end and whether the Latest button shows. Time matters for programmatic scrolls
 * and for the foot wren's room, so those tests advance the clock between calls. Row tops are
 * tracked separately and yield the place to save.
 */
#include "chat/window/ChatScrollState.h"

#include "chat/session/SessionModel.h"
#include "testing/SampleChat.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A spot `fromBottom` points above the end of 5000 points of content in a 600-point view.
ScrollSpot at(double fromBottom, double screen = 600, double content = 5000)
{
    // Turns a distance from the end into one from the top: at(80) gives 5000 - 600 - 80 = 4320,
    // and at(0) gives 4400.
    return ScrollSpot::of(content - screen - fromBottom, content, screen);
}

// One reader move. The distances count from the end, so a larger `to` means scrolling up. `moved`
// is what observe should return.
struct MoveCase {
    const char *name;
    double from; // fromBottom before
    double to;   // fromBottom after
    bool followingBefore;
    bool moved;
    bool followingAfter;
};

TEST(ChatScrollState, ReaderMovesDecideFollowing)
{
    // The limits differ by direction. Going up, 8 points is still tolerated and 9 is not; going
    // down, 79 is close enough to follow again and 80 is not. The 8-point case still counts as a
    // move, though following does not change.
    const MoveCase cases[] = {
        {"up within 8 points keeps following", 0, 8, true, true, true},
        {"up beyond 8 points stops following", 0, 9, true, true, false},
        {"down to under 80 points follows again", 300, 79, false, true, true},
        {"down to 80 points does not follow", 300, 80, false, true, false},
        {"a move of 1 point is not the reader's", 100, 101, true, false, true},
    };
    ScopedManualClock clock;
    for (const auto &c : cases) {
        ChatScrollState state;
        state.setFollowing(c.followingBefore);
        EXPECT_EQ(state.observe(at(c.from), at(c.to), clock.clock.now()), c.moved) << c.name;
        EXPECT_EQ(state.following(), c.followingAfter) << c.name;
        EXPECT_EQ(state.holdsBottom(), state.following()) << c.name;
    }
}

TEST(ChatScrollState, ContentGrowthIsNeverAReaderMove)
{
    ScopedManualClock clock;
    ChatScrollState state;
    const ScrollSpot before = at(0);
    // The content grows by 2000 and the top offset by the same amount, from 4400 to 6400, so the
    // view is still at the end: 7000 - 600 - 6400 = 0. A changed top offset alone must not be
    // taken for the reader scrolling away.
    const ScrollSpot after = ScrollSpot::of(before.fromTop + 2000, 7000, 600);
    EXPECT_FALSE(state.observe(before, after, clock.clock.now()));
    EXPECT_TRUE(state.following());
    // The spot is recorded even when observe reports no move, so later comparisons start from the
    // new content height.
    ASSERT_TRUE(state.lastSpot);
    EXPECT_EQ(*state.lastSpot, after);
}

TEST(ChatScrollState, RestingNearTheBottomFollows)
{
    ScopedManualClock clock;
    for (const auto &[fromBottom, follows] : {std::pair{79.0, true}, std::pair{80.0, false}}) {
        ChatScrollState state;
        state.setFollowing(false);
        // With no earlier spot there is no move to judge, so this only gives the state its
        // position. The settle call then decides following from where the view rests.
        state.observe(std::nullopt, at(fromBottom), clock.clock.now());
        state.settle(clock.clock.now());
        EXPECT_EQ(state.following(), follows) << fromBottom;
    }
}

TEST(ChatScrollState, LatestButtonShowsBeyondTheLargerOf300AndTheScreen)
{
    ScopedManualClock clock;
    // A 250-point screen uses the floor of 300, and a 500-point screen uses its own height. The
    // limit itself does not show the button; one point more does.
    const struct {
        double screen, fromBottom;
        bool shows;
    } cases[] = {{250, 300, false}, {250, 301, true}, {500, 500, false}, {500, 501, true}};
    for (const auto &c : cases) {
        ChatScrollState state;
        state.setFollowing(false);
        state.observe(std::nullopt, at(c.fromBottom, c.screen), clock.clock.now());
        EXPECT_EQ(state.showingLatest(), c.shows) << c.screen << " " << c.fromBottom;
    }
}

TEST(ChatScrollState, ProgrammaticWindowsIgnoreTheReader)
{
    ScopedManualClock clock;
    ChatScrollState state;
    state.goToLatest(true, clock.clock.now());
    EXPECT_FALSE(state.requestID().isEmpty());
    EXPECT_TRUE(state.requestAnimated());
    // The same 500-point jump is tried on both sides of the window's end: ignored 0.69 s after the
    // request, taken as the reader's at 0.71 s.
    clock.clock.advanceSeconds(0.69);
    EXPECT_FALSE(state.observe(at(0), at(500), clock.clock.now()));
    EXPECT_TRUE(state.following());
    clock.clock.advanceSeconds(0.02);
    EXPECT_TRUE(state.observe(at(0), at(500), clock.clock.now()));
    EXPECT_FALSE(state.following());

    // A restore with newer events keeps the Latest button up, even near the bottom.
    ChatScrollState restored;
    restored.beginRestore(true, clock.clock.now());
    EXPECT_TRUE(restored.showingLatest());
    clock.clock.advanceSeconds(0.5);
    // This move ends 100 points from the end, where the distance alone would hide the button; the
    // restore keeps it up. The next move ends at 10, under the 80-point limit, which starts
    // following and clears it.
    restored.observe(at(200), at(100), clock.clock.now());
    EXPECT_FALSE(restored.following());
    EXPECT_TRUE(restored.showingLatest());
    restored.observe(at(100), at(10), clock.clock.now());
    EXPECT_TRUE(restored.following());
    EXPECT_FALSE(restored.showingLatest());

    // Each request is new.
    const QString first = state.requestID();
    state.goToLatest(false, clock.clock.now());
    EXPECT_NE(state.requestID(), first);
}

TEST(ChatScrollState, RowTopsKeepTheBandOnly)
{
    ChatScrollState state;
    // The two numbers are the row's top and bottom. Row a reaches 30 points into view and is kept,
    // b lies too far down, and c ends exactly at 0, which counts as outside.
    state.trackRow(QStringLiteral("a"), -50, 30);
    state.trackRow(QStringLiteral("b"), 1200, 1300);
    state.trackRow(QStringLiteral("c"), -40, 0);
    EXPECT_EQ(state.tops.value(QStringLiteral("a")), -50);
    EXPECT_FALSE(state.tops.contains(QStringLiteral("b")));
    EXPECT_FALSE(state.tops.contains(QStringLiteral("c")));
    // Tracking a known row again with a position outside the band removes its old entry, so no
    // stale top is left behind.
    state.trackRow(QStringLiteral("a"), -80, -1);
    EXPECT_TRUE(state.tops.isEmpty());
}

TEST(ChatScrollState, PlaceIsTheTopmostTrackedRow)
{
    SampleConnection connection;
    auto chat = SampleChat::model(connection);
    const QString first = chat->settledRows().first().id();
    const QString second = chat->settledRows().at(1).id();
    ChatScrollState state;
    // The lower row is tracked first on purpose: the place must come from the smallest top, -30,
    // and not from the order of the calls.
    state.trackRow(second, 120, 300);
    state.trackRow(first, -30, 110);
    EXPECT_FALSE(state.place(*chat)) << "no place while following";
    state.setFollowing(false);
    const auto place = state.place(*chat);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->rowID, first);
    EXPECT_EQ(place->offset, -30);
    EXPECT_EQ(place->seq, chat->state.seqOfItem().value(first));
    EXPECT_EQ(place->lastSeq, chat->lastSeq());

    // Only the bottom marker in the band: no place.
    ChatScrollState atBottom;
    atBottom.setFollowing(false);
    // The marker is tracked like a row but is not a chat item, so it cannot serve as a saved
    // place.
    atBottom.trackRow(ChatScrollState::bottomID, 10, 11);
    EXPECT_FALSE(atBottom.place(*chat));
}

TEST(ChatScrollState, FootWrenGivesRoomBackAtOnceAndTakesItAfterADelay)
{
    ScopedManualClock clock;
    ChatScrollState state;
    // Gives the state a view 600 points high at the top of the content; the wren's rectangles
    // below are judged against it.
    state.observe(std::nullopt, ScrollSpot::of(0, 2000, 600), clock.clock.now());
    state.setFootWren(QRectF(0, 100, 40, 40));
    EXPECT_TRUE(state.footWrenInSight());
    // The first sighting takes its room without a wait, as the clock has not moved.
    EXPECT_TRUE(state.footWrenInSightForRoom());

    state.setFootWren(QRectF(0, 900, 40, 40));
    EXPECT_FALSE(state.footWrenInSight());
    EXPECT_FALSE(state.footWrenInSightForRoom()) << "the room comes back at once";

    // The wren returns for 0.2 s and leaves again. By the check 0.4 s have passed since it
    // returned, but it was in sight for only half of that.
    state.setFootWren(QRectF(0, 500, 40, 40));
    EXPECT_TRUE(state.footWrenInSight());
    clock.clock.advanceSeconds(0.2);
    state.setFootWren(QRectF(0, 700, 40, 40));
    clock.clock.advanceSeconds(0.2);
    EXPECT_FALSE(state.footWrenInSightForRoom()) << "back for less than 0.3 s takes no room";

    // The wait starts afresh with this return: 0.29 s is too short and 0.31 s is enough. If the
    // earlier 0.2 s counted, the room would already be taken at the first check.
    state.setFootWren(QRectF(0, 500, 40, 40));
    clock.clock.advanceSeconds(0.29);
    EXPECT_FALSE(state.footWrenInSightForRoom());
    clock.clock.advanceSeconds(0.02);
    EXPECT_TRUE(state.footWrenInSightForRoom());
}

} // namespace
