// The chat toolbar's fitting: the title's four widths, the anchor's folding, the damping of
// measured widths, and one measuring pass over a reading of the toolbar.

#include "chat/window/ChatToolbarSizes.h"

#include <gtest/gtest.h>

using V = ChatToolbarSizes::Values;

// Walks the area width down across each step. With the buttons elsewhere the title may take 300
// from 542, 160 from 402, 48 at 290 and nothing at 289; below 202 the anchor folds as well.
// Buttons at the start raise the first step by 138, to 680, and the folded minimum by the same
// amount, from 192 to 330.
TEST(ToolbarFitting, TitleStepsAndFoldingFromTheDefaults)
{
    struct Case {
        double width;
        bool buttonsAtStart;
        std::optional<double> crowdedAt;
        double maximum;
        bool folded;
    };
    const V v;
    for (const Case &c : {Case{541, false, {}, 160, false}, Case{542, false, {}, 300, false}, Case{402, false, {}, 160, false},
                          Case{401.9, false, {}, 48, false}, Case{290, false, {}, 48, false}, Case{289, false, {}, 0, false},
                          Case{202, false, {}, 0, false}, Case{201.9, false, {}, 0, true}, Case{580, false, 600.0, 48, false},
                          Case{601, false, 600.0, 300, false}, Case{680, true, {}, 300, false}, Case{679, true, {}, 160, false},
                          Case{339, true, {}, 0, true}}) {
        const ChatArea area{c.width, c.buttonsAtStart};
        // Crowding has to be worked out first, since titleMaximum takes it as an argument. An area
        // of 580 would normally allow 300, but with crowding noted at 600 it gets 48; at 601 the
        // note no longer applies.
        const bool crowded = crowdedArea(area, c.crowdedAt);
        EXPECT_EQ(titleMaximum(area, crowded, v), c.maximum) << c.width;
        EXPECT_EQ(anchorFolded(area, v), c.folded) << c.width;
    }
    // Without an area nothing can be called crowded or too narrow, so the title gets its full 300
    // and the anchor stays open, even with a crowding width given.
    EXPECT_EQ(titleMaximum(std::nullopt, crowdedArea(std::nullopt, 600.0), v), 300) << "no area";
    EXPECT_FALSE(anchorFolded(std::nullopt, v));
    EXPECT_EQ(foldedMinimum(false, v), 192);
    EXPECT_EQ(foldedMinimum(true, v), 330);
}

TEST(ToolbarFitting, AWrenOutOfSightRaisesEveryThreshold)
{
    ChatToolbarSizes sizes;
    // The allowance of 30 goes into the anchor's extras, which moves the step for the full title
    // from 542 to 572. With the last flag set, as in the final check, the allowance is 0.
    const AnchorWren away{30.0, false, false};
    const V v = sizes.valuesFor(QStringLiteral("c"), away.allowance());
    EXPECT_EQ(v.fullWidth(false), 272);
    EXPECT_EQ(titleMaximum(ChatArea{571, false}, false, v), 160);
    EXPECT_EQ(titleMaximum(ChatArea{572, false}, false, v), 300);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((AnchorWren{30.0, false, true}.allowance()), 0);
}

TEST(ToolbarFitting, MeasuredWidthsAreRoundedAndDamped)
{
    ChatToolbarSizes sizes;
    // Readings round up to whole points, and a difference of one point is ignored so that widths
    // don't flicker. 80.9 becomes 81, one away from 80, and changes nothing; 81.2 becomes 82 and
    // is stored.
    sizes.note(&V::layouts, 80.9);
    EXPECT_EQ(sizes.values().layouts, 80);
    sizes.note(&V::layouts, 81.2);
    EXPECT_EQ(sizes.values().layouts, 82);
    // A negative reading is dropped and the stored width stays.
    sizes.note(&V::layouts, -1);
    EXPECT_EQ(sizes.values().layouts, 82);

    sizes.note(&V::layouts, 60);
    // The narrower layouts take 20 off the full width, from 242 to 222, but the folded minimum
    // does not shrink with them.
    EXPECT_EQ(foldedMinimum(false, sizes.values()), 192) << "never below the defaults";
    EXPECT_EQ(sizes.values().fullWidth(false), 222) << "the fitting uses the measured 60";
}

TEST(ToolbarFitting, AnchorExtrasNeedTwoAgreeingReadings)
{
    ChatToolbarSizes sizes;
    const QString chat = QStringLiteral("c");
    // True asks the caller for another reading. The first value only waits; the second is within a
    // point of it, so 31 is stored and nothing more is asked.
    EXPECT_TRUE(sizes.noteAnchor(chat, 30));
    EXPECT_TRUE(sizes.anchorExtras().isEmpty());
    EXPECT_FALSE(sizes.noteAnchor(chat, 31));
    EXPECT_EQ(sizes.anchorExtras().value(chat), 31);
    // A reading out of range neither replaces the stored extras nor asks for another pass.
    EXPECT_FALSE(sizes.noteAnchor(chat, 50)) << "out of range";
    EXPECT_EQ(sizes.anchorExtras().value(chat), 31);
    EXPECT_EQ(sizes.valuesFor(chat, 0).anchorExtras, 31);
    // A chat with no stored extras uses the default 42, plus the allowance of 5.
    EXPECT_EQ(sizes.valuesFor(QStringLiteral("other"), 5).anchorExtras, 47);

    EXPECT_FALSE(sizes.noteAnchor(QStringLiteral("d"), 41.5)) << "rounds to the default 42: nothing to change";
    // The fallback of -1 shows that no entry was made for this chat, which a fallback of 0 could
    // not tell from a stored 0.
    EXPECT_TRUE(sizes.anchorExtras().value(QStringLiteral("d"), -1) == -1);
}

TEST(ToolbarFitting, PartNames)
{
    EXPECT_EQ(chatToolbarPart(QStringLiteral("trayScrolls")), ChatToolbarPart::trayScrolls);
    // Part names must match exactly, including case.
    EXPECT_FALSE(chatToolbarPart(QStringLiteral("Tray")));
    EXPECT_EQ(rawValue(ChatToolbarPart::trayFolded), QStringLiteral("trayFolded"));
}

TEST(ToolbarMeasuring, OnePassNotesWhatTheReadingShows)
{
    ChatToolbarSizes sizes;
    // A reading whose results can be worked out by hand. The anchor starts 214 - 200 = 14 after
    // the watch's left edge, and its extras are 150 less the wider title line's 120, so 30. The
    // tray ends at 770, 55 before the layouts, which end at 885, 15 short of the window's edge.
    ToolbarReading r;
    r.windowWidth = 900;
    r.watchLeft = 200;
    r.anchor = ToolbarReading::Span{214, 150};
    r.anchorMarker = 150;
    r.titleMarker = 120;
    r.subtitleMarker = 90;
    r.tray = ToolbarReading::Span{700, 70};
    r.trayFolded = true;
    r.layouts = ToolbarReading::Span{825, 60};
    // Counts the repeat passes asked for. The caller keeps it between calls, because
    // measureToolbar uses it to stop asking.
    int again = 0;
    const ChatArea area{700, false};
    EXPECT_TRUE(measureToolbar(sizes, r, area, QStringLiteral("c"), AnchorWren{}, again)) << "30 is far from 42";
    EXPECT_EQ(again, 1);
    EXPECT_EQ(sizes.values().layouts, 60);
    EXPECT_EQ(sizes.values().between, 40) << "a gap of 55 notes 40";
    EXPECT_EQ(sizes.values().trailing, 15);
    EXPECT_EQ(sizes.values().foldedTray, 70);
    EXPECT_EQ(sizes.values().leadingWithSidebar, 14);
    EXPECT_EQ(sizes.values().plus, 32) << "the area is wider than the full width";

    // The second agreeing reading stores the extras and asks for nothing more.
    EXPECT_FALSE(measureToolbar(sizes, r, area, QStringLiteral("c"), AnchorWren{}, again));
    EXPECT_EQ(sizes.anchorExtras().value(QStringLiteral("c")), 30);

    // Readings that never agree ask again at most four times.
    ChatToolbarSizes fresh;
    int tries = 0;
    int asked = 0;
    for (int i = 0; i < 10; ++i) {
        // Even passes read 125 and odd ones 140, so the extras differ by 15 each time and two
        // readings in a row cannot agree.
        r.anchorMarker = 150 - (i % 2 ? 10 : 25);
        asked += measureToolbar(fresh, r, area, QStringLiteral("c"), AnchorWren{}, tries) ? 1 : 0;
    }
    EXPECT_EQ(asked, 4);

    // The tray right of the layout buttons: no gaps noted; a folded anchor reads no extras.
    ChatToolbarSizes other;
    // The tray now ends at 900, past the layouts' start at 700, so the gap would be negative and
    // `between` keeps its 8. Widths don't depend on the order, so the layouts' 90 is still noted.
    r.tray = ToolbarReading::Span{880, 20};
    r.layouts = ToolbarReading::Span{700, 90};
    int none = 0;
    // An area of 150 is below the folding width. The anchor's marker, left at 140 by the loop's
    // last pass, is therefore noted as the menu's width and not used for extras.
    EXPECT_FALSE(measureToolbar(other, r, ChatArea{150, false}, QStringLiteral("c"), AnchorWren{}, none));
    EXPECT_EQ(other.values().between, 8);
    EXPECT_EQ(other.values().layouts, 90);
    EXPECT_EQ(other.values().anchorMenu, *r.anchorMarker) << "a folded anchor notes its width";
    EXPECT_TRUE(other.anchorExtras().isEmpty());

    // While the foot wren's two flags disagree, no extras are read; the leading gap still is.
    ChatToolbarSizes wrens;
    int w = 0;
    EXPECT_FALSE(measureToolbar(wrens, r, area, QStringLiteral("c"), AnchorWren{20.0, true, false}, w));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(wrens.values().leadingWithSidebar, 14);
}

TEST(ToolbarFitting, TrailingItemsOverflowFromTheEndKeptItemsLast)
{
    // A tray of 150, a button of 40 and the kept layout buttons of 80 between them, 8 apart; the
    // overflow button is 28 wide.
    const QList<TrailingItem> items{{150, false}, {80, true}, {40, false}};
    struct Case {
        double room;
        QList<bool> over;
    };
    // Once anything overflows, the overflow button needs room too. At 285 the tray, layouts and
    // button take 150 + 80 + 28 + 2 × 8 = 274, so dropping the last item is enough; at 230 it is
    // not, and the tray goes as well. Kept items leave only when they don't fit beside the button
    // alone.
    for (const Case &c : {Case{286, {false, false, false}}, // 150 + 80 + 40 + 2 × 8 fits exactly
                          Case{285, {false, false, true}},  // the last unkept item goes first
                          Case{230, {true, false, true}},   // then the tray; the layouts stay
                          Case{115, {true, true, true}},    // 80 + 28 + 8 = 116 does not fit
                          Case{116, {true, false, true}}}) {
        EXPECT_EQ(overflowingItems(c.room, items, 8, 28), c.over) << c.room;
    }
    // With no items there is nothing to move, even in a room of 0.
    EXPECT_TRUE(overflowingItems(0, {}, 8, 28).isEmpty());
}
