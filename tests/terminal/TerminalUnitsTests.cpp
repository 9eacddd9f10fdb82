// The pieces around a terminal view: the window resize filter, the resize throttle of the view's
// frame, the starting and remembered grids, the font size, text selection and links.

#include "TestSupport.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "terminal/TerminalFontSize.h"
#include "terminal/TerminalFrame.h"
#include "terminal/TerminalLinks.h"
#include "terminal/TerminalPlainText.h"
#include "terminal/TerminalSizes.h"
#include "terminal/TerminalTextSelection.h"
#include "terminal/WindowResizeFilter.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// ---- Window resize filter ----

TEST(TerminalPlainText, ReadsTheLinesAPersonSawIncludingCursorMovesForSpaces)
{
    // The text is read as if a cursor had drawn it, so later output overwrites earlier cells. In
    // "abcd", ESC [2D steps from column 4 back to 2, and "e!" replaces "cd". ESC [5G counts
    // columns from one and so leaves four blanks, and a tab after three characters fills five
    // cells up to column 8.
    const struct {
        const char *output;
        // An empty text does not mean empty output. It marks the case where only the length of the
        // result is checked.
        const char *text;
    } cases[] = {
        {"plain line\r\n", "plain line"},
        // A program that draws its screen moves the cursor one column on in place of a space.
        {"Unable\x1b[1Cto\x1b[1Cconnect\x1b[1Cto\x1b[1CAnthropic\x1b[1Cservices", "Unable to connect to Anthropic services"},
        {"a\x1b[3Cb", "a   b"},
        {"\x1b[5Gfive", "    five"},
        {"abcd\x1b[2De!", "abe!"},
        {"\x1b[1mbold\x1b[0m and \x1b[31mred\x1b[0m", "bold and red"},
        {"50%\r100%", "100%"},
        {"tab\there", "tab     here"},
        {"\x1b]8;;https://x.example\x07link\x1b]8;;\x07", "link"},
        // A hostile move goes no further than a line may.
        {"x\x1b[999999999Cy", ""},
    };
    for (const auto &c : cases) {
        // Ten is the limit on lines. Each case is a single line, so the limit plays no part until
        // the check after the loop.
        const QString got = terminalPlainText(QByteArray(c.output), 10);
        if (QByteArray(c.text).isEmpty())
            EXPECT_LE(got.size(), 1002) << c.output;
        else
            EXPECT_EQ(got, QString::fromUtf8(c.text)) << c.output;
    }
    // The limit keeps the last lines and drops the earlier ones. The newline at the end does not
    // count as a further, empty line, or the result would be "3" and a blank.
    EXPECT_EQ(terminalPlainText("1\n2\n3\n", 2), QStringLiteral("2\n3"));
}

// The filter removes one exact form: ESC [ 8 ; rows ; columns t, with three parameters of which
// the first is written as a plain 8. Anything that departs from it must come out byte for byte,
// because it may be a sequence the terminal needs.
TEST(WindowResizeFilter, DropsOnlyCompleteResizeRequestsEvenAcrossChunks)
{
    struct Case {
        const char *name;
        // The pieces are fed in this order, and a sequence may be cut at any byte between them.
        QList<QByteArray> chunks;
        QByteArray shown;
        // What the filter still keeps back once the last chunk is in: the start of a sequence that
        // could yet become a resize request.
        QByteArray heldAfter;
    };
    const Case cases[] = {
        {"plain text passes", {"hello"}, "hello", ""},
        {"a resize request goes", {"a\x1b[8;40;120tb"}, "ab", ""},
        {"a request split across chunks goes", {"x\x1b[8;2", "4;80tyz"}, "xyz", ""},
        {"a lone ESC waits for the next chunk", {"ab\x1b", "]0;title\x07"}, "ab\x1b]0;title\x07", ""},
        {"a leading zero keeps it", {"\x1b[08;40;120t"}, "\x1b[08;40;120t", ""},
        {"two parameters keep it", {"\x1b[8;40t"}, "\x1b[8;40t", ""},
        {"four parameters keep it", {"\x1b[8;24;80;1t"}, "\x1b[8;24;80;1t", ""},
        {"another window request keeps it", {"\x1b[9;1t"}, "\x1b[9;1t", ""},
        {"colours pass", {"\x1b[1;31mred\x1b[0m"}, "\x1b[1;31mred\x1b[0m", ""},
        {"an unfinished request is held", {"a\x1b[8;4"}, "a", "\x1b[8;4"},
        {"thirty digits are given up on and pass", {"\x1b[" + QByteArray(30, '1')}, "\x1b[" + QByteArray(30, '1'), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new filter, since bytes held from one case would otherwise come out in
        // front of the next. Within a case the same filter takes every chunk.
        WindowResizeFilter filter;
        QByteArray shown;
        for (const QByteArray &chunk : c.chunks)
            shown += filter.filter(chunk);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(filter.held(), c.heldAfter);
        // The held bytes stay bounded, so output that never finishes its sequence can't be kept
        // back for good. The case with thirty digits is 32 bytes long, over this bound, and has to
        // be let through.
        EXPECT_LE(filter.held().size(), 25);
    }
}

// ---- Frame throttle ----

class TerminalFrameTest : public ::testing::Test {
protected:
    // Declared before the frame, so the manual clock is in place when the frame is built and goes
    // away only after it.
    ScopedManualClock time;
    QList<QSizeF> applied;
    QSizeF viewSize = QSizeF(0, 0);
    // The callback plays the view: it records the size and takes it on, so the next layout call
    // passes the size that was really applied.
    TerminalFrame frame{[this](QSizeF room) {
        applied << room;
        viewSize = room;
    }};
    void advance(Duration d)
    {
        // The clock moves first, then the events are drained, so that work which has come due runs
        // before the test looks at the result.
        time.clock.advance(d);
        testing_support::drainEvents();
    }
};

TEST_F(TerminalFrameTest, TheFirstLayoutAppliesAtOnceAndBurstsSettle)
{
    frame.layout(QSizeF(400, 300), viewSize);
    ASSERT_EQ(applied.size(), 1);
    advance(1s);

    // Three layouts 50 ms apart: the first applies at once (the frame had settled), the rest wait
    // and the last size applies 100 ms after the last layout.
    frame.layout(QSizeF(410, 300), viewSize);
    EXPECT_EQ(applied.size(), 2);
    advance(50ms);
    frame.layout(QSizeF(420, 300), viewSize);
    advance(50ms);
    frame.layout(QSizeF(430, 300), viewSize);
    EXPECT_EQ(applied.size(), 2);
    EXPECT_TRUE(frame.waiting());
    // Each layout restarts the 100 ms of quiet. The layouts came at 0, 50 and 100 ms, so the last
    // size is due at 200 ms; this stops at 199.
    advance(99ms);
    EXPECT_EQ(applied.size(), 2);
    advance(1ms);
    ASSERT_EQ(applied.size(), 3);
    EXPECT_EQ(applied.last(), QSizeF(430, 300));
    EXPECT_FALSE(frame.waiting());

    // The same size again changes nothing.
    frame.layout(QSizeF(430, 300), viewSize);
    EXPECT_EQ(applied.size(), 3);
}

TEST_F(TerminalFrameTest, AContinuousResizeAppliesOnceTheWaitReachesAQuarterSecond)
{
    frame.layout(QSizeF(400, 300), viewSize);
    advance(1s);
    frame.layout(QSizeF(401, 300), viewSize); // applies: settled
    advance(20ms);
    frame.layout(QSizeF(402, 300), viewSize); // starts waiting
    // The gaps of 20 ms never reach the 100 ms of quiet, so only the upper limit on the whole wait
    // can end it.
    for (int i = 0; i < 12; ++i) {
        advance(20ms);
        frame.layout(QSizeF(403 + i, 300), viewSize);
    }
    // 240 ms into the wait nothing more was applied; the layout at 260 ms applies at once.
    EXPECT_EQ(applied.size(), 2);
    advance(20ms);
    frame.layout(QSizeF(500, 300), viewSize);
    ASSERT_EQ(applied.size(), 3);
    EXPECT_EQ(applied.last(), QSizeF(500, 300));
}

// ---- Sizes ----

class TerminalSizesTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    QTemporaryDir folder;
    // The file lives in the temporary folder, which is declared first and therefore outlives the
    // defaults.
    Defaults defaults{QDir(folder.path()).filePath(QStringLiteral("defaults.json"))};
    void SetUp() override
    {
        // A cell of 8 x 16 at 13 points, growing with the size.
        TerminalSizes::setMeasures({[](double size) { return QSizeF(size * 8 / 13, std::ceil(size * 16 / 13)); }, {}});
    }
    // The measures belong to no instance and would carry over into later tests if they were not
    // cleared.
    void TearDown() override { TerminalSizes::setMeasures({}); }
    void advance(Duration d)
    {
        time.clock.advance(d);
        testing_support::drainEvents();
    }
    // Writes the bytes directly under the place's key, without the delay and the checks of
    // remember(), so a test can plant a grid that can't be read.
    void store(TerminalSizes::Place place, const QByteArray &json) { defaults.setData(TerminalSizes::key(place), json); }
};

TEST_F(TerminalSizesTest, TheEstimateFollowsTheRoomAndTheFont)
{
    using P = TerminalSizes::Place;
    // No window: 930 x 770 for a window place, the pane's width for a pane.
    EXPECT_EQ(TerminalSizes::startingGrid(P::full, defaults, 500), (TerminalSizes::Grid{(930 - 24) / 8 - 1, (770 - 12) / 16}));
    // Worked through: 476 / 8 is 59 in whole cells, less one gives 58 columns, and 758 / 16 gives
    // 47 rows. At a width of 60 the same sum gives 3 columns, which is raised to 20.
    EXPECT_EQ(TerminalSizes::startingGrid(P::pane, defaults, 500), (TerminalSizes::Grid{(500 - 24) / 8 - 1, (770 - 12) / 16}));
    // Tiny rooms give the smallest grid.
    EXPECT_EQ(TerminalSizes::startingGrid(P::pane, defaults, 60), (TerminalSizes::Grid{20, 47}));

    // A main window of 1300 x 830: 1030 x 800 of room.
    TerminalSizes::setMeasures({[](double size) { return QSizeF(size * 8 / 13, std::ceil(size * 16 / 13)); },
                                [] { return std::optional<QSizeF>(QSizeF(1300, 830)); }});
    // The 500 is the pane's width and has no effect on a window place. The room gives 124 columns
    // and 49 rows.
    EXPECT_EQ(TerminalSizes::startingGrid(P::full, defaults, 500), (TerminalSizes::Grid{(1030 - 24) / 8 - 1, (800 - 12) / 16}));
    TerminalSizes::setMeasures({[](double size) { return QSizeF(size * 8 / 13, std::ceil(size * 16 / 13)); },
                                [] { return std::optional<QSizeF>(QSizeF(1300, 60)); }});
    // A height of 60 leaves 30 of room, enough for one row, so the lower bound of 4 applies.
    EXPECT_EQ(TerminalSizes::startingGrid(P::full, defaults, 500).rows, 4);

    // The font size doubles the cell; a stored size that is not a number counts as 13.
    defaults.setDouble(QStringLiteral("terminal.fontSize"), 26);
    EXPECT_EQ(TerminalSizes::startingGrid(P::pane, defaults, 1000).cols, (1000 - 24) / 16 - 1);
    defaults.setString(QStringLiteral("terminal.fontSize"), QStringLiteral("big"));
    EXPECT_EQ(TerminalSizes::startingGrid(P::pane, defaults, 1000).cols, (1000 - 24) / 8 - 1);
}

TEST_F(TerminalSizesTest, ARememberedGridWinsAndAnUnreadableOneIsIgnored)
{
    using P = TerminalSizes::Place;
    store(P::full, R"({"cols":20,"rows":4})");
    EXPECT_EQ(TerminalSizes::startingGrid(P::full, defaults, 500), (TerminalSizes::Grid{20, 4}));
    store(P::pane, R"({"cols":"wide","rows":4})");
    // One bad field discards the whole grid; the valid row count is not used on its own.
    EXPECT_FALSE(TerminalSizes::rememberedGrid(P::pane, defaults));
    EXPECT_EQ(TerminalSizes::startingGrid(P::pane, defaults, 500).cols, (500 - 24) / 8 - 1);
}

TEST_F(TerminalSizesTest, RememberingStoresTheLastGridOfABurstPerPlace)
{
    using P = TerminalSizes::Place;
    TerminalSizes::remember(100, 30, P::pane, defaults);
    advance(200ms);
    TerminalSizes::remember(110, 30, P::pane, defaults);
    TerminalSizes::remember(120, 31, P::full, defaults);
    advance(200ms);
    TerminalSizes::remember(130, 32, P::pane, defaults);
    // The clock stands at 400 ms here. The full place was last set at 200 ms and is due at 700;
    // the pane's latest call moved its write to 900. Each place has its own delay.
    advance(299ms);
    EXPECT_FALSE(TerminalSizes::rememberedGrid(P::full, defaults)) << "not yet 0.5 s";
    advance(1ms);
    EXPECT_EQ(TerminalSizes::rememberedGrid(P::full, defaults), (TerminalSizes::Grid{120, 31}));
    EXPECT_FALSE(TerminalSizes::rememberedGrid(P::pane, defaults)) << "the pane's burst goes on";
    advance(199ms);
    EXPECT_FALSE(TerminalSizes::rememberedGrid(P::pane, defaults));
    advance(1ms);
    EXPECT_EQ(TerminalSizes::rememberedGrid(P::pane, defaults), (TerminalSizes::Grid{130, 32}));
    EXPECT_EQ(TerminalSizes::rememberedGrid(P::full, defaults), (TerminalSizes::Grid{120, 31}));
    // Stored as the JSON of the grid.
    const QJsonObject stored = QJsonDocument::fromJson(*defaults.dataValue(TerminalSizes::key(P::pane))).object();
    EXPECT_EQ(stored, (QJsonObject{{"cols", 130}, {"rows", 32}}));

    // Grids under 20 x 4 are not stored.
    TerminalSizes::remember(19, 40, P::pane, defaults);
    // Longer than the half second delay, so a grid that is missing afterwards was refused and is
    // not just pending.
    advance(1s);
    TerminalSizes::remember(80, 3, P::pane, defaults);
    advance(1s);
    EXPECT_EQ(TerminalSizes::rememberedGrid(P::pane, defaults), (TerminalSizes::Grid{130, 32}));
}

TEST_F(TerminalSizesTest, AWriteDueAfterItsDefaultsWentDoesNothing)
{
    auto gone = std::make_unique<Defaults>(QDir(folder.path()).filePath(QStringLiteral("other.json")));
    TerminalSizes::remember(100, 30, TerminalSizes::Place::full, *gone);
    // The defaults go while their write is still waiting, and the next step passes the time it was
    // due.
    gone.reset();
    advance(1s); // wrote into freed memory before
    // The same place must still accept a new grid for other defaults after the dropped write.
    TerminalSizes::remember(90, 30, TerminalSizes::Place::full, defaults);
    advance(1s);
    EXPECT_EQ(TerminalSizes::rememberedGrid(TerminalSizes::Place::full, defaults), (TerminalSizes::Grid{90, 30}));
}

TEST_F(TerminalSizesTest, TheFontSizeStepsWithinItsBounds)
{
    TerminalFontSize size(&defaults);
    EXPECT_EQ(size.value(), 13);
    size.zoomIn();
    EXPECT_EQ(size.value(), 14);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("terminal.fontSize")), 14);
    // Set behind the object's back: the zoom has to start from the stored size, not from the 14 it
    // reached before. At 28 a step up changes nothing, and at 8 a step down changes nothing.
    defaults.setDouble(QStringLiteral("terminal.fontSize"), 28);
    size.zoomIn();
    EXPECT_EQ(size.value(), 28);
    defaults.setDouble(QStringLiteral("terminal.fontSize"), 8);
    size.zoomOut();
    EXPECT_EQ(size.value(), 8);
    size.actualSize();
    EXPECT_EQ(size.value(), 13);
}

// ---- Selection and links ----

TEST(TerminalTextSelection, SelectsCharactersWordsAndLinesAndFollowsScrolling)
{
    auto engine = TerminalEngine::create(3, 20);
    engine->feed("ls /var/log -la\r\nsecond line");
    TerminalTextSelection selection;

    selection.start({0, 3}, TerminalTextSelection::Unit::character);
    EXPECT_TRUE(selection.text(*engine).isEmpty()) << "a click alone selects nothing";
    // Positions are row and column, and the end is exclusive: the path fills columns 3 to 10, so
    // 11 lies just past it.
    selection.extend({0, 11});
    EXPECT_EQ(selection.text(*engine), QStringLiteral("/var/log"));
    // Dragged back past the anchor, from the other side.
    selection.start({0, 11}, TerminalTextSelection::Unit::character);
    selection.extend({0, 3});
    EXPECT_EQ(selection.text(*engine), QStringLiteral("/var/log"));

    // Column 6 is inside "var", yet the whole path is taken, because slashes count as part of a
    // word.
    selection.start({0, 6}, TerminalTextSelection::Unit::word);
    EXPECT_EQ(selection.text(*engine), QStringLiteral("/var/log"));
    selection.start({1, 2}, TerminalTextSelection::Unit::line);
    EXPECT_EQ(selection.text(*engine), QStringLiteral("second line"));
    // Extending upwards keeps the line the selection started on whole, and in line units the
    // columns don't matter.
    selection.extend({0, 0});
    EXPECT_EQ(selection.text(*engine), QStringLiteral("ls /var/log -la\nsecond line"));

    // Output scrolls the selected line into the scrollback; the selection goes with it.
    selection.start({1, 0}, TerminalTextSelection::Unit::line);
    // Four lines in three rows push the first one out, and the selected line moves from row 1 to
    // row 0.
    engine->feed("\r\nthird\r\nfourth");
    ASSERT_EQ(engine->scrollbackLines(), 1);
    // The selection holds row numbers and must be told how many lines went by. Without this call
    // row 1 would now read "third".
    selection.shift(1);
    EXPECT_EQ(selection.text(*engine), QStringLiteral("second line"));
}

TEST(TerminalLinks, OpensOnlyWebAndMailLinks)
{
    EXPECT_TRUE(TerminalLinks::openable(QStringLiteral("https://example.com/a")));
    // The scheme is matched without regard to case.
    EXPECT_TRUE(TerminalLinks::openable(QStringLiteral("HTTP://example.com")));
    EXPECT_TRUE(TerminalLinks::openable(QStringLiteral("mailto:me@example.com")));
    EXPECT_FALSE(TerminalLinks::openable(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(TerminalLinks::openable(QStringLiteral("vantle://open")));
    // Text without a scheme is not taken for a web address.
    EXPECT_FALSE(TerminalLinks::openable(QStringLiteral("example.com")));

    const QString line = QStringLiteral("see (https://example.com/docs). or file:///x");
    // Column 10 falls inside the address, which runs from column 5 to 28. The bracket and full
    // stop after it are not part of the link.
    EXPECT_EQ(TerminalLinks::linkAt(line, 10), QUrl(QStringLiteral("https://example.com/docs")));
    EXPECT_FALSE(TerminalLinks::linkAt(line, 2));
    // Column 42 is inside the file address, which is not offered as a link because its scheme
    // can't be opened.
    EXPECT_FALSE(TerminalLinks::linkAt(line, 42));
}
