// Slash commands in the composer: which commands match, how the menu's keys move and pick, and
// when the menu closes and comes back.

#include "ComposerFakes.h"
#include "TestSupport.h"
#include "chat/composer/SlashMatching.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace composer_test;

namespace {

// Keeps the order of the commands, so comparing the result with an expected list checks the
// ranking as well as which commands matched.
QStringList names(const QList<SlashCommand> &commands)
{
    QStringList out;
    for (const auto &c : commands)
        out.append(c.name);
    return out;
}

QList<SlashCommand> commands(const QStringList &list)
{
    QList<SlashCommand> out;
    for (const auto &name : list)
        out.append(SlashCommand{name, std::nullopt, std::nullopt});
    return out;
}

TEST(SlashMatching, MatchesStartsFirstThenContainsCaseIgnored)
{
    // For "/c", Compact and clear start with the letter and keep their order from this list, while
    // pr-comments merely contains it and comes last. A bare slash lists everything in the order
    // given. A space or tab after the slash ends the match, and a dismissed menu gives no rows
    // even for "/cl", which would otherwise find clear.
    const auto chat = commands({"review", "Compact", "clear", "init", "pr-comments"});
    const struct {
        QString text;
        bool dismissed;
        QStringList rows;
    } cases[] = {
        {"/", false, {"review", "Compact", "clear", "init", "pr-comments"}},
        {"/c", false, {"Compact", "clear", "pr-comments"}},
        {"/CoM", false, {"Compact", "pr-comments"}},
        {"/re", false, {"review"}},
        {"/view", false, {"review"}},
        {"/zzz", false, {}},
        {"/clear ", false, {}},
        {"/a\tb", false, {}},
        {"/cl", true, {}},
        {"cl", false, {}},
        {"", false, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(SlashMatching::matches(c.text, c.dismissed, chat)), c.rows) << c.text.toStdString();
}

TEST(SlashMatching, KeysWrapPickAndDismiss)
{
    const auto rows = commands({"a", "b", "c"});
    using R = SlashMatching::KeyResult;
    // An expected result reads: whether the key was used, the next index, whether the menu is
    // dismissed, and the name picked. Tab at index 1 picks "b" and returns the index to 0, while
    // Escape leaves the index at 1 and picks nothing.
    const struct {
        ComposerKey key;
        int index;
        R result;
    } cases[] = {
        {ComposerKey::up, 0, R{true, 2, false, std::nullopt}},
        {ComposerKey::down, 2, R{true, 0, false, std::nullopt}},
        {ComposerKey::down, 0, R{true, 1, false, std::nullopt}},
        // A kept index past a shrunk list counts as its last row.
        {ComposerKey::up, 7, R{true, 1, false, std::nullopt}},
        {ComposerKey::tab, 1, R{true, 0, false, QStringLiteral("b")}},
        {ComposerKey::escape, 1, R{true, 1, true, std::nullopt}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SlashMatching::handleKey(c.key, c.index, rows), c.result) << int(c.key) << " at " << c.index;
    // With no rows none of these four keys is used, Escape included, so the caller is free to
    // handle them itself.
    for (const auto key : {ComposerKey::up, ComposerKey::down, ComposerKey::tab, ComposerKey::escape})
        EXPECT_FALSE(SlashMatching::handleKey(key, 0, {}).used);
}

TEST(ComposerSlashMenu, EscapeClosesTheMenuFirstThenStopsARunningTurn)
{
    Chat chat;
    chat.setCommands({"compact"});
    // Counts afresh over the whole request log at each call, so the same lambda serves before and
    // after the second Escape.
    const auto cancels = [&] {
        return std::count_if(chat.link.requests.begin(), chat.link.requests.end(),
                             [](const FakeLink::Request &r) { return r.method == QLatin1String("session.cancel"); });
    };
    // Idle: Escape stays the field's.
    EXPECT_FALSE(chat.bar->handleKey(ComposerKey::escape));
    chat.setWorking(true);
    chat.bar->editText("/c");
    EXPECT_TRUE(chat.bar->handleKey(ComposerKey::escape));
    // Queued work must run before the count, or a zero could just mean that the cancel had not
    // gone out yet.
    testing_support::drainEvents();
    EXPECT_EQ(cancels(), 0) << "the menu closes first";
    EXPECT_TRUE(chat.bar->handleKey(ComposerKey::escape));
    testing_support::drainEvents();
    EXPECT_EQ(cancels(), 1);
}

TEST(ComposerSlashMenu, EscapeKeepsTheMenuClosedUntilTheSlashIsGone)
{
    Chat chat;
    chat.setCommands({"compact", "clear"});
    chat.bar->editText("/c");
    EXPECT_EQ(chat.bar->slash().slashRows().size(), 2);
    EXPECT_TRUE(chat.bar->handleKey(ComposerKey::down));
    EXPECT_EQ(chat.bar->slash().highlightedRow(), 1);
    EXPECT_TRUE(chat.bar->handleKey(ComposerKey::escape));
    EXPECT_TRUE(chat.bar->slash().slashRows().isEmpty());
    // The text still begins with a slash and "/cl" matches clear, so it is the remembered
    // dismissal that keeps the rows empty here.
    chat.bar->editText("/cl");
    EXPECT_TRUE(chat.bar->slash().slashRows().isEmpty());
    // With no menu, the keys go back to the text field, except Escape, which the field keeps.
    EXPECT_FALSE(chat.bar->handleKey(ComposerKey::tab));
    // Emptying the text ends the dismissal. The next slash opens the menu afresh, with the
    // highlight at row 0 and not at the row 1 it had before Escape.
    chat.bar->editText("");
    chat.bar->editText("/");
    EXPECT_EQ(chat.bar->slash().slashRows().size(), 2);
    EXPECT_EQ(chat.bar->slash().highlightedRow(), 0);
}

TEST(ComposerSlashMenu, TypingResetsTheHighlightAndTabPicksTheCommand)
{
    Chat chat;
    chat.setCommands({"compact", "clear", "cost"});
    chat.bar->editText("/c");
    // Up from row 0 wraps to the last of the three rows, index 2. That row would be past the end
    // of the two matches for "/co", so the reset to 0 matters.
    chat.bar->handleKey(ComposerKey::up);
    EXPECT_EQ(chat.bar->slash().highlightedRow(), 2);
    chat.bar->editText("/co");
    EXPECT_EQ(chat.bar->slash().slashIndex(), 0);
    EXPECT_TRUE(chat.bar->handleKey(ComposerKey::down));
    EXPECT_TRUE(chat.bar->handleKey(ComposerKey::tab));
    // Down moved from compact to cost before Tab picked. The space added after the name ends the
    // match, which is also why the menu has no rows afterwards.
    EXPECT_EQ(chat.model->composerText(), QStringLiteral("/cost "));
    EXPECT_TRUE(chat.bar->fieldFocused());
    EXPECT_TRUE(chat.bar->slash().slashRows().isEmpty());
}

TEST(ComposerSlashMenu, SendPicksTheHighlightedCommandUnlessItIsTypedWhole)
{
    Chat chat;
    chat.setCommands({"compact"});
    // "/comp" matches but is not a whole command name, so sending only completes it and no prompt
    // reaches the link.
    chat.bar->editText("/comp");
    chat.bar->send(false);
    EXPECT_EQ(chat.model->composerText(), QStringLiteral("/compact "));
    EXPECT_TRUE(chat.link.prompts().isEmpty());

    chat.bar->editText("/compact");
    chat.bar->send(false);
    // The prompt arrives later through the event loop. The assertion stops the test if it never
    // does, because first() needs a list that is not empty.
    ASSERT_TRUE(testing_support::eventually([&] { return chat.link.prompts().size() == 1; }));
    EXPECT_EQ(partsOf(chat.link.prompts().first().params), QStringList{"text:/compact"});
}

} // namespace
