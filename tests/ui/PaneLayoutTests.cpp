/*
 * Covers the pane layout from its pure functions up to the command that drives it. The functions
 * map layouts to titles, keys, stored texts and icon geometry. The state remembers a preset plus
 * the split to return to after Pane Only, and whether the pane is shown stays outside it, passed
 * in as a bool or changed through a callback. Chat Only is thus never a preset that gets applied:
 * it is what a hidden pane looks like.
 */
#include "ui/model/PaneLayout.h"
#include "ui/model/PaneLayoutCommand.h"
#include "ui/model/PaneLayoutState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(PaneLayout, TitlesKeysAndOthers)
{
    // Joining the texts pins the order of all() as well as the words, and others() below keeps
    // that same order with one layout left out.
    QStringList titles, keys;
    for (PaneLayout layout : PaneLayouts::all()) {
        titles << PaneLayouts::title(layout);
        keys << PaneLayouts::shortcutKey(layout);
        EXPECT_EQ(PaneLayouts::fromRaw(PaneLayouts::rawValue(layout)), layout);
    }
    EXPECT_EQ(titles.join(u'|'), QStringLiteral("Chat Only|Half and Half|Pane Only"));
    EXPECT_EQ(keys.join(u','), QStringLiteral("0,2,4"));
    EXPECT_EQ(PaneLayouts::others(PaneLayout::chatOnly), (QList<PaneLayout>{PaneLayout::half, PaneLayout::paneOnly}));
    EXPECT_EQ(PaneLayouts::others(PaneLayout::half), (QList<PaneLayout>{PaneLayout::chatOnly, PaneLayout::paneOnly}));
    EXPECT_EQ(PaneLayouts::others(PaneLayout::paneOnly), (QList<PaneLayout>{PaneLayout::chatOnly, PaneLayout::half}));
}

TEST(PaneLayout, StoredTextsAndCurrentLayout)
{
    // Texts "third" and "twoThirds" still restore, both as half. "chatOnly" gives no preset
    // although storedText() can write it, and matching is case sensitive, so "Half" is unknown.
    const QList<std::pair<const char *, std::optional<PaneLayout>>> restored{{"half", PaneLayout::half},
                                                                             {"third", PaneLayout::half},
                                                                             {"twoThirds", PaneLayout::half},
                                                                             {"paneOnly", PaneLayout::paneOnly},
                                                                             {"chatOnly", std::nullopt},
                                                                             {"custom", std::nullopt},
                                                                             {"", std::nullopt},
                                                                             {"Half", std::nullopt}};
    for (const auto &[text, preset] : restored)
        EXPECT_EQ(PaneLayouts::restoredPreset(QString::fromLatin1(text)), preset) << text;
    EXPECT_EQ(PaneLayouts::storedText(std::nullopt), QStringLiteral("custom"));
    EXPECT_EQ(PaneLayouts::storedText(PaneLayout::chatOnly), QStringLiteral("chatOnly"));
    EXPECT_EQ(PaneLayouts::storedText(PaneLayout::paneOnly), QStringLiteral("paneOnly"));

    // A hidden pane wins over whatever preset is kept. A shown pane without a preset counts as
    // half.
    EXPECT_EQ(PaneLayouts::current(false, PaneLayout::paneOnly), PaneLayout::chatOnly);
    EXPECT_EQ(PaneLayouts::current(true, PaneLayout::paneOnly), PaneLayout::paneOnly);
    EXPECT_EQ(PaneLayouts::current(true, PaneLayout::half), PaneLayout::half);
    EXPECT_EQ(PaneLayouts::current(true, std::nullopt), PaneLayout::half);
}

TEST(PaneLayout, Pictures)
{
    const QRectF rect(0, 0, 18, 13);
    const PaneLayoutPicture chat = PaneLayouts::drawIcon(PaneLayout::chatOnly, rect);
    // The outline is inset by half its line width, 0.75 of 1.5, so the stroke stays inside the
    // rectangle: 18 − 1.5 = 16.5 wide and 13 − 1.5 = 11.5 high.
    EXPECT_EQ(chat.outline, QRectF(0.75, 0.75, 16.5, 11.5));
    EXPECT_EQ(chat.outlineRadius, 2.5);
    EXPECT_EQ(chat.lineWidth, 1.5);
    EXPECT_FALSE(chat.block);

    // Inner rectangle: 2.75 … 15.25 wide (12.5), 2.75 … 10.25 high.
    const PaneLayoutPicture half = PaneLayouts::drawIcon(PaneLayout::half, rect);
    ASSERT_TRUE(half.block);
    // The block hugs the right edge, so rounding its width moves the left edge: half of 12.5 is
    // 6.25, drawn as 6 and starting at 9.25.
    EXPECT_EQ(*half.block, QRectF(15.25 - 6, 2.75, 6, 7.5)); // 6.25 rounds to 6
    const PaneLayoutPicture pane = PaneLayouts::drawIcon(PaneLayout::paneOnly, rect);
    ASSERT_TRUE(pane.block);
    // Rounding up makes the block start at 2.25, half a unit outside the inner rectangle but still
    // clear of the stroke, which ends at 1.5.
    EXPECT_EQ(*pane.block, QRectF(15.25 - 13, 2.75, 13, 7.5)); // 12.5 rounds away from zero
    EXPECT_EQ(pane.blockRadius, 1);
}

TEST(PaneLayoutState, PresetWritesNotifyOnlyOnChangeAndAlwaysNote)
{
    PaneLayoutState state;
    QSignalSpy presets(&state, &PaneLayoutState::presetChanged);
    QSignalSpy splits(&state, &PaneLayoutState::splitChanged);
    state.setPreset(PaneLayout::half);
    state.setPreset(PaneLayout::half);
    EXPECT_EQ(presets.count(), 1);
    EXPECT_EQ(state.split(), PaneLayout::half);

    // Pane Only is not a split, so the earlier half stays noted as the place to return to.
    state.setPreset(PaneLayout::paneOnly);
    EXPECT_EQ(state.split(), PaneLayout::half);
    // The split is noted on every write, also one that does not change the preset.
    state.setPreset(std::nullopt);
    EXPECT_EQ(state.split(), std::nullopt);
    // Half, Pane Only and none make three preset changes; the repeated half adds nothing. The
    // split changed twice, to half and then to none, as Pane Only left it alone.
    EXPECT_EQ(presets.count(), 3);
    EXPECT_EQ(splits.count(), 2);
}

TEST(PaneLayoutState, LeavingPaneOnlyReturnsToTheSplit)
{
    {
        PaneLayoutState state;
        state.setPreset(PaneLayout::half);
        state.setPreset(PaneLayout::paneOnly);
        // The spy is made after the setup writes, so the count covers leavePaneOnly() by itself.
        QSignalSpy springs(&state, &PaneLayoutState::springStarted);
        state.leavePaneOnly();
        EXPECT_EQ(state.preset(), PaneLayout::half);
        EXPECT_EQ(springs.count(), 1);
    }
    {
        // With no split noted before Pane Only, leaving it goes back to no preset and does not
        // invent half.
        PaneLayoutState state; // custom
        state.setPreset(PaneLayout::paneOnly);
        state.leavePaneOnly();
        EXPECT_EQ(state.preset(), std::nullopt);
    }
    {
        PaneLayoutState state;
        state.setPreset(PaneLayout::half);
        QSignalSpy presets(&state, &PaneLayoutState::presetChanged);
        QSignalSpy springs(&state, &PaneLayoutState::springStarted);
        state.leavePaneOnly(); // not in Pane Only: nothing
        EXPECT_EQ(state.preset(), PaneLayout::half);
        EXPECT_EQ(presets.count(), 0);
        EXPECT_EQ(springs.count(), 0);
    }
}

TEST(PaneLayoutState, Restore)
{
    PaneLayoutState older;
    QSignalSpy changes(&older, &PaneLayoutState::presetChanged);
    older.restore(QStringLiteral("third"));
    EXPECT_EQ(older.preset(), PaneLayout::half);
    EXPECT_EQ(older.presetText(), QStringLiteral("half")); // what the window now stores
    EXPECT_EQ(changes.count(), 1);

    PaneLayoutState chatOnly;
    QSignalSpy none(&chatOnly, &PaneLayoutState::presetChanged);
    chatOnly.restore(QStringLiteral("chatOnly"));
    EXPECT_EQ(chatOnly.preset(), std::nullopt);
    EXPECT_EQ(none.count(), 0); // the stored text stays until the preset next changes

    // The stored text carries no split, so after restoring Pane Only there is none to return to,
    // and leaving it ends at custom.
    PaneLayoutState paneOnly;
    paneOnly.restore(QStringLiteral("paneOnly"));
    EXPECT_EQ(paneOnly.split(), std::nullopt);
    paneOnly.leavePaneOnly();
    EXPECT_EQ(paneOnly.preset(), std::nullopt);
}

TEST(PaneLayoutState, Apply)
{
    // Records each value the state passes to the callback, to check order and count as well as the
    // final visibility.
    QList<bool> shown;
    const auto setShown = [&](bool value) { shown.append(value); };

    PaneLayoutState state;
    state.apply(PaneLayout::half, setShown); // while hidden: preset and pane in one step
    EXPECT_EQ(state.preset(), PaneLayout::half);
    state.apply(PaneLayout::paneOnly, setShown);
    // Choosing Chat Only hides the pane without writing the preset; writing it would lose the
    // layout to bring back when the pane is shown again.
    state.apply(PaneLayout::chatOnly, setShown); // hides, keeps Pane Only
    EXPECT_EQ(state.preset(), PaneLayout::paneOnly);
    EXPECT_EQ(state.split(), PaneLayout::half);
    // The second true comes from applying Pane Only to a pane already shown: the callback is
    // called even when visibility does not change.
    EXPECT_EQ(shown, (QList<bool>{true, true, false}));
    // Showing the pane again brings back Pane Only.
    EXPECT_EQ(PaneLayouts::current(true, state.preset()), PaneLayout::paneOnly);
}

TEST(PaneLayoutCommand, HiddenPaneOffersTheOtherTwo)
{
    PaneLayoutState state;
    bool paneShown = false;
    // The lambdas capture paneShown and state by reference, so both must outlive the command.
    // Choosing goes through apply(), which sets the preset and reports visibility back into
    // paneShown, while the toggle lambda flips paneShown and leaves the preset untouched.
    PaneLayoutCommand command{paneShown, PaneLayouts::current(paneShown, state.preset()), [&] { paneShown = !paneShown; },
                              [&](PaneLayout layout) { state.apply(layout, [&](bool s) { paneShown = s; }); }};
    EXPECT_FALSE(command.shown);
    EXPECT_EQ(command.current, PaneLayout::chatOnly);
    EXPECT_EQ(PaneLayouts::others(command.current), (QList<PaneLayout>{PaneLayout::half, PaneLayout::paneOnly}));
    command.choose(PaneLayout::paneOnly);
    EXPECT_TRUE(paneShown);
    command.toggle();
    EXPECT_FALSE(paneShown);
}

} // namespace
