// The one table of keyboard shortcuts.

#include "app/window/ShortcutTable.h"

#include <QKeySequence>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Holds the shortcut table to three promises: entries are unique and written the way Qt writes
// them, Mac-style keys map to the listed sequences, and a focused terminal gets first claim on
// some of them. The table is the only source, so a combination it lacks has no sequence at all.
TEST(ShortcutTable, EveryShortcutHasItsOwnValidSequence)
{
    QSet<QString> keys;
    QSet<QString> sequences;
    for (const auto &entry : ShortcutTable::entries()) {
        EXPECT_FALSE(keys.contains(entry.keys)) << qPrintable(entry.keys);
        EXPECT_FALSE(sequences.contains(entry.sequence)) << qPrintable(entry.sequence);
        keys.insert(entry.keys);
        sequences.insert(entry.sequence);
        const QKeySequence parsed(entry.sequence, QKeySequence::PortableText);
        EXPECT_EQ(parsed.count(), 1) << qPrintable(entry.sequence);
        // The text must equal Qt's own spelling: "Shift+Ctrl+N" would come back as "Ctrl+Shift+N"
        // and fail.
        EXPECT_EQ(parsed.toString(QKeySequence::PortableText), entry.sequence);
        // Nothing is left to Meta, which the desktop keeps.
        EXPECT_FALSE(entry.sequence.contains(QLatin1String("Meta"))) << qPrintable(entry.sequence);
    }
}

TEST(ShortcutTable, CommandIsControlAndControlGoesToFreeKeys)
{
    // Swapping symbols one by one would not give these: ⌥⌘2 becomes Ctrl+Alt+2, but ⌥⌘T becomes
    // Ctrl+Shift+T.
    const std::pair<const char *, const char *> cases[] = {
        {"⌘N", "Ctrl+N"}, {"⇧⌘N", "Ctrl+Shift+N"}, {"⌥⌘2", "Ctrl+Alt+2"}, {"⌃⌘S", "Ctrl+Alt+S"},
        {"⌃1", "Alt+1"},  {"⌃8", "Alt+8"},         {"⌃Tab", "Ctrl+Tab"},  {"⌃⇧Tab", "Ctrl+Shift+Tab"},
        {"⌘+", "Ctrl++"}, {"⌥⌘T", "Ctrl+Shift+T"}, {"⇧⌘U", "Ctrl+Alt+U"},
    };
    for (const auto &[keys, sequence] : cases)
        EXPECT_EQ(ShortcutTable::sequence(QString::fromUtf8(keys)), QString::fromLatin1(sequence)) << keys;
    EXPECT_FALSE(ShortcutTable::sequence(QStringLiteral("⌘J")).has_value());
    EXPECT_EQ(ShortcutTable::sequenceOrEmpty(QStringLiteral("⌘J")), QString());
}

TEST(ShortcutTable, AFocusedTerminalKeepsItsControlKeys)
{
    // True means the terminal keeps the key. Adding Alt to Ctrl+letter, or using Ctrl with
    // punctuation, hands it back to the app.
    const std::pair<const char *, bool> cases[] = {
        {"Ctrl+N", true},         {"Ctrl+Shift+C", true}, {"Ctrl+Tab", true},   {"Ctrl+Shift+Tab", true},
        {"Alt+3", true},          {"Ctrl+Alt+S", false},  {"Ctrl+,", false},    {"Ctrl++", false},
        {"Ctrl+Shift+Tab", true}, {"Alt+X", true},        {"Shift+Tab", false},
    };
    for (const auto &[sequence, kept] : cases)
        EXPECT_EQ(ShortcutTable::terminalKeeps(QString::fromLatin1(sequence)), kept) << sequence;
}

} // namespace
