// The chat tab tray's arithmetic: its room in the toolbar, its form, whether tabs fit side by
// side, the rule between tabs, and the tab strip's levelling.

#include "chat/window/ChatTrayFitting.h"
#include "chat/window/TabStripLayout.h"

#include <gtest/gtest.h>

namespace {

using namespace ChatTrayFitting;

// All measured parts at 0 except the ones a case sets, so widths are easy to follow.
ChatToolbarSizes::Values zeroSizes()
{
    // A default Values has sizes of its own, so each part is cleared by name. A part left out here
    // would add its default to the widths that the cases work out by hand.
    ChatToolbarSizes::Values v;
    v.layouts = v.foldedTray = v.anchorExtras = v.anchorMenu = v.plus = v.leadingWithSidebar = v.leadingAlone = 0;
    v.between = v.trailing = v.flexible = v.margin = 0;
    return v;
}

TEST(ChatTrayFittingTest, RoomAndForm)
{
    const auto defaults = ChatToolbarSizes::Values{};
    ChatToolbarSizes::Values parts = zeroSizes();
    parts.layouts = 80;
    parts.foldedTray = 72;
    struct Case {
        const char *name;
        std::optional<ChatArea> area;
        std::optional<double> crowdedAt;
        ChatToolbarSizes::Values values;
        std::optional<double> title;
        int tabs;
        double room;
        Form form;
    };
    // With 80 for the layouts, the rooms follow by subtraction: 701 − 80 − 300 = 321 without a
    // title, 400 − 80 − 160 = 160 with a title held to its budget, and 400 − 80 − 100 = 220 with
    // the leading part. The last case leaves 150 − 80 = 70, less than the folded tray's 72, so
    // even folding is impossible.
    const QList<Case> cases{
        {"no area: 240 and two tabs fit", std::nullopt, std::nullopt, defaults, 50.0, 2, 240, Form::strip},
        {"no area: three scroll", std::nullopt, std::nullopt, defaults, 50.0, 3, 240, Form::scrolls},
        {"no area: no tabs is + alone", std::nullopt, std::nullopt, defaults, 50.0, 0, 240, Form::plusOnly},
        {"crowded at the area's width folds", ChatArea{700, false}, 700.0, parts, 10.0, 2, 0, Form::folded},
        // 701 − 80 − title 160 budget capped: budget = min(300, 701−152)=300, title min(300,10)=10.
        {"one point wider is measured", ChatArea{701, false}, 700.0, parts, 10.0, 2, 611, Form::strip},
        {"no title subtracts the whole budget", ChatArea{701, false}, std::nullopt, parts, std::nullopt, 2, 321, Form::strip},
        {"a title wider than the budget counts the budget", ChatArea{400, false}, std::nullopt, parts, 999.0, 1, 160,
         Form::strip},
        {"buttons at the start count the alone leading", ChatArea{400, true}, std::nullopt,
         [&] {
             auto v = parts;
             v.leadingAlone = 100;
             return v;
         }(),
         0.0, 1, 220, Form::strip},
        {"narrower than every part is + alone", ChatArea{150, false}, std::nullopt, parts, 0.0, 3, 70, Form::plusOnly},
    };
    for (const auto &test : cases) {
        const double r = room(test.area, test.crowdedAt, test.values, test.title);
        // The rooms compare exactly because the sizes in these cases are whole numbers.
        EXPECT_EQ(r, test.room) << test.name;
        // The form needs the area as well as the room: a room of 0 folds in an area of 700, while
        // 70 in an area of 150 leaves + alone.
        EXPECT_EQ(form(test.tabs, test.area, test.values, r), test.form) << test.name;
    }
}

TEST(ChatTrayFittingTest, FoldingAndFittingThresholds)
{
    const std::optional<ChatArea> none;
    const ChatToolbarSizes::Values v;
    // A single tab needs 148 points and folds below that. Two need 238, which is 90 more, and
    // scroll when they have less.
    EXPECT_EQ(form(1, none, v, 147), Form::folded);
    EXPECT_EQ(form(1, none, v, 148), Form::strip);
    EXPECT_EQ(form(2, none, v, 237), Form::scrolls);
    EXPECT_EQ(form(2, none, v, 238), Form::strip);
    EXPECT_TRUE(tabsFit(240, 2));
    EXPECT_FALSE(tabsFit(240, 3));
}

TEST(ChatTrayFittingTest, RulesFollowTabsAwayFromTheFront)
{
    // Tabs A, B, C: front B draws none; no front draws after A and B.
    EXPECT_EQ((QList<bool>{dividerAfter(0, 3, 1), dividerAfter(1, 3, 1), dividerAfter(2, 3, 1)}),
              (QList<bool>{false, false, false}));
    // The empty last argument means that no tab is in front. The last tab still has no rule, since
    // nothing follows it.
    EXPECT_EQ((QList<bool>{dividerAfter(0, 3, {}), dividerAfter(1, 3, {}), dividerAfter(2, 3, {})}),
              (QList<bool>{true, true, false}));
    // With the fourth tab in front, the third loses its rule because it borders on the front tab.
    EXPECT_EQ((QList<bool>{dividerAfter(0, 4, 3), dividerAfter(1, 4, 3), dividerAfter(2, 4, 3)}),
              (QList<bool>{true, true, false}));
}

TEST(TabStripLayoutTest, WantedWidthsAndLevelling)
{
    const TabStripLayout strip;
    const QList<double> ideals{60, 150, 300};
    EXPECT_EQ(strip.size(ideals), 494); // 120 + 150 + 220 + 2 × 2
    const double less = 400, more = 600;
    // A smaller offer is taken as it is, but a larger one does not stretch the strip beyond the
    // 494 it wants.
    EXPECT_EQ(strip.size(ideals, &less), 400);
    EXPECT_EQ(strip.size(ideals, &more), 494);
    EXPECT_EQ(strip.size({}), 0);
    // The gaps leave 400 − 4 = 396. The first tab keeps its 120, which is below an equal share of
    // 132, and the other two split the remaining 276 into 138 each.
    EXPECT_EQ(strip.widths(ideals, 400), (QList<double>{120, 138, 138}));
    EXPECT_EQ(strip.widths(ideals, 600), (QList<double>{120, 150, 220}));
    // Levelling never goes below the minimum.
    EXPECT_EQ(strip.widths(ideals, 100), (QList<double>{88, 88, 88}));
}

} // namespace
