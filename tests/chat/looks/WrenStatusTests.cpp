// A chat wren's status, mark and spoken text; the icon style; the animation's timing on the wall
// clock; and the sizes and offsets of wrens in their places.

#include "chat/looks/WrenLoop.h"
#include "chat/looks/WrenStatus.h"
#include "core/Defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using State = PixelWren::State;
using Mark = WrenStatus::Mark;

TEST(WrenStatusRules, PoseMarkAndWordsFollowTheChatRecord)
{
    const struct {
        SessionStatus status;
        std::optional<bool> unread;
        bool sleeps;
        State state;
        std::optional<Mark> mark;
        std::optional<Mark> header;
        QString spoken;
    } cases[] = {
        {SessionStatus::working, true, false, State::working, Mark::unread, std::nullopt, "Working, Unread"},
        {SessionStatus::needsApproval, true, false, State::needsYou, Mark::needsYou, Mark::needsYou, "Needs you, Unread"},
        {SessionStatus::error, true, false, State::idle, Mark::failed, Mark::failed, "Error, Unread"},
        {SessionStatus::error, std::nullopt, false, State::idle, Mark::failed, Mark::failed, "Error"},
        {SessionStatus::idle, std::nullopt, false, State::idle, std::nullopt, std::nullopt, ""},
        {SessionStatus::idle, false, true, State::asleep, Mark::asleep, Mark::asleep, "Asleep"},
        {SessionStatus::closed, false, false, State::asleep, Mark::asleep, Mark::asleep, "Asleep"},
        {SessionStatus::working, false, true, State::asleep, Mark::asleep, Mark::asleep, "Asleep"},
        {SessionStatus::error, false, true, State::asleep, Mark::failed, Mark::failed, "Asleep, Error"},
        {SessionStatus::unknown, true, true, State::asleep, Mark::unread, Mark::asleep, "Asleep, Unread"},
    };
    for (const auto &c : cases) {
        SessionInfo info;
        info.status = c.status;
        info.unread = c.unread;
        const WrenStatus s = WrenStatus::from(info, c.sleeps);
        EXPECT_EQ(s.state, c.state) << c.spoken.toStdString();
        EXPECT_EQ(s.mark(), c.mark) << c.spoken.toStdString();
        EXPECT_EQ(s.headerMark(), c.header) << c.spoken.toStdString();
        EXPECT_EQ(s.spokenText(), c.spoken);
    }
}

TEST(WrenStatusRules, OnlyTheStoredPlainStyleTurnsWrensOff)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("d.json"));
    EXPECT_EQ(storedChatIconStyle(defaults), ChatIconStyle::wrens);
    for (const char *stored : {"wrens", "bubbles", ""}) {
        defaults.setString("chatIcons", stored);
        EXPECT_EQ(storedChatIconStyle(defaults), ChatIconStyle::wrens) << stored;
    }
    defaults.setString("chatIcons", "plain");
    EXPECT_EQ(storedChatIconStyle(defaults), ChatIconStyle::plain);
}

TEST(WrenAnimation, LoopsOnTheWallClockShiftedByTheChatsPhase)
{
    EXPECT_DOUBLE_EQ(wrenPhaseOffset(""), 0.261);
    EXPECT_DOUBLE_EQ(wrenPhaseOffset("abc"), 0.331);

    const QList<qint64> ms{100, 0, 300};
    EXPECT_EQ(WrenLoop::total(ms), 401);
    EXPECT_EQ(WrenLoop::keyTimes(ms), (QList<double>{0, 100.0 / 401, 101.0 / 401, 1}));
    const struct {
        double wall;
        double offset;
        WrenLoop::Position at;
    } cases[] = {
        {0, 0, {0, 100}},     {0.1, 0, {1, 1}},      {0.101, 0, {2, 300}}, {0.4005, 0, {2, 1}},
        {0.401, 0, {0, 100}}, {401.25, 0, {2, 151}}, {0, 0.25, {2, 151}},  {-0.001, 0, {2, 1}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WrenLoop::at(ms, c.wall, c.offset), c.at) << c.wall << " + " << c.offset;
    // Two pictures of one chat made apart show the same frame at the same moment.
    EXPECT_EQ(WrenLoop::at(ms, 1000.2, wrenPhaseOffset("x")), WrenLoop::at(ms, 1000.2, wrenPhaseOffset("x")));
}

TEST(WrenPlaces, SizesAndOffsetsLandOnWholeDevicePixels)
{
    using namespace WrenGeometry;
    EXPECT_EQ(headerDevicePixels(2), 3);
    EXPECT_EQ(headerDevicePixels(1), 1);
    EXPECT_EQ(headerDevicePixels(3), 4);
    EXPECT_EQ(rowDevicePixels(1.25, 2), 3) << "2.5 rounds up";
    EXPECT_EQ(rowDevicePixels(1, 1), 1);
    EXPECT_EQ(rowDevicePixels(0.1, 1), 1);
    // Painted rows 2 to 19 of 24 at 2 device pixels on a 2× display: down 1 point; 3 to 20: none.
    EXPECT_DOUBLE_EQ(centringOffset(24, 2, 19, 2, 2), 1);
    EXPECT_DOUBLE_EQ(centringOffset(24, 3, 20, 2, 2), 0);
    EXPECT_DOUBLE_EQ(centringOffset(24, 3, 19, 1, 1), 1) << "halves away from zero";
    EXPECT_EQ(slotCircle(2, 2), qMakePair(2.5, 12.0));
    EXPECT_EQ(slotPicture(3, 5, 2, 2), qMakePair(4.5, 13.0));
    EXPECT_EQ(tileDevicePixels(24, 2), 6);
    EXPECT_EQ(tileDevicePixels(20, 2), 7);
    EXPECT_EQ(bigDevicePixels(2), 12);
    EXPECT_DOUBLE_EQ(tileSpacing(402), 8);
    EXPECT_DOUBLE_EQ(tileSpacing(560), 16);
    EXPECT_DOUBLE_EQ(tileSpacing(428), 12);
}

TEST(WrenPlaces, ALookRowCentresTheChosenTileWithinItsMargins)
{
    using WrenGeometry::centredTileOffset;
    // Ten 80-point tiles 16 apart (944 points) in a row 540 wide with margins of 20.
    const struct {
        int index;
        double offset;
    } cases[] = {
        {0, -20},                 // the first tile keeps the leading margin, never scrolled under it
        {1, -20},                 // near the start: as far as the row goes
        {5, 5 * 96 + 40 - 270.0}, // in the middle
        {9, 944 + 20 - 540.0},    // the last keeps the trailing margin
        {42, 944 + 20 - 540.0},   // past the end: the last
        {-3, -20},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(centredTileOffset(c.index, 10, 80, 16, 540, 20, 20), c.offset) << c.index;
    // A row wider than its tiles stays at its start; an empty one too.
    EXPECT_DOUBLE_EQ(centredTileOffset(2, 3, 80, 16, 540, 20, 20), -20);
    EXPECT_DOUBLE_EQ(centredTileOffset(0, 0, 80, 16, 540, 20, 20), -20);
}

TEST(WrenPlaces, TheHeaderTitleKeepsClearOfTheWrensSlot)
{
    WrenGeometry::HeaderTitle layout{54, 54, true, true, QSizeF(100, 20), QSizeF(36, 36)};
    EXPECT_EQ(layout.placeTitle(300), qMakePair(100.0, 100.0)) << "centred";
    layout.title = QSizeF(250, 20);
    EXPECT_EQ(layout.placeTitle(300), qMakePair(54.0, 246.0)) << "never into the slot";
    EXPECT_EQ(layout.size(std::nullopt), QSizeF(250 + 108, 36));
    EXPECT_EQ(layout.size(200), QSizeF(200, 36)) << "a narrower proposal is taken as it is";
    EXPECT_EQ(layout.size(1000), QSizeF(358, 36));
    // Only the title: it still stands after the slot, as high as itself.
    const WrenGeometry::HeaderTitle alone{54, 54, false, false, QSizeF(100, 20), QSizeF()};
    EXPECT_EQ(alone.placeTitle(300), qMakePair(54.0, 100.0));
    EXPECT_EQ(alone.size(std::nullopt), QSizeF(154, 20));
}
