/*
 * Translates the shortcuts that commands name into key sequences for this desktop, through one
 * fixed list of pairs. sequence() and sequenceOrEmpty() scan that list from the top and compare
 * the whole text. terminalKeeps() stands apart from the list: it takes a finished sequence and
 * passes the question on to TerminalKeys.
 */
#include "app/window/ShortcutTable.h"

#include "terminal/TerminalKeys.h"

#include <QRegularExpression>

namespace ShortcutTable {

const QList<Entry> &entries()
{
    // Built once, on the first call, and shared by later ones. Keys are compared as plain text, so
    // the order of the modifiers counts: "⇧⌘F" is found, "⌘⇧F" is not. Rows must not share a key
    // or a sequence: a repeated key would hide the later row, and a repeated sequence would give
    // two commands the same keys.
    static const QList<Entry> table{
        // App menu
        {QStringLiteral("⌘,"), QStringLiteral("Ctrl+,")},
        {QStringLiteral("⌘Q"), QStringLiteral("Ctrl+Q")},
        // File menu
        {QStringLiteral("⌘N"), QStringLiteral("Ctrl+N")},
        {QStringLiteral("⌘T"), QStringLiteral("Ctrl+T")},
        // Ctrl+Alt+T opens a terminal on many desktops.
        {QStringLiteral("⌥⌘T"), QStringLiteral("Ctrl+Shift+T")},
        {QStringLiteral("⇧⌘F"), QStringLiteral("Ctrl+Shift+F")},
        {QStringLiteral("⇧⌘N"), QStringLiteral("Ctrl+Shift+N")},
        {QStringLiteral("⌘D"), QStringLiteral("Ctrl+D")},
        // Ctrl+Shift+U starts Unicode input in the common input methods.
        {QStringLiteral("⇧⌘U"), QStringLiteral("Ctrl+Alt+U")},
        {QStringLiteral("⌘W"), QStringLiteral("Ctrl+W")},
        // Edit menu: the text keys each field handles itself, then Find
        {QStringLiteral("⌘X"), QStringLiteral("Ctrl+X")},
        {QStringLiteral("⌘C"), QStringLiteral("Ctrl+C")},
        {QStringLiteral("⌘V"), QStringLiteral("Ctrl+V")},
        {QStringLiteral("⌘A"), QStringLiteral("Ctrl+A")},
        {QStringLiteral("⌘F"), QStringLiteral("Ctrl+F")},
        {QStringLiteral("⌘G"), QStringLiteral("Ctrl+G")},
        {QStringLiteral("⇧⌘G"), QStringLiteral("Ctrl+Shift+G")},
        {QStringLiteral("⌘E"), QStringLiteral("Ctrl+E")},
        // View menu
        {QStringLiteral("⌘R"), QStringLiteral("Ctrl+R")},
        {QStringLiteral("⇧⌘R"), QStringLiteral("Ctrl+Shift+R")},
        {QStringLiteral("⌃⌘S"), QStringLiteral("Ctrl+Alt+S")},
        {QStringLiteral("⌥⌘I"), QStringLiteral("Ctrl+Alt+I")},
        {QStringLiteral("⌥⌘0"), QStringLiteral("Ctrl+Alt+0")},
        {QStringLiteral("⌥⌘2"), QStringLiteral("Ctrl+Alt+2")},
        {QStringLiteral("⌥⌘4"), QStringLiteral("Ctrl+Alt+4")},
        {QStringLiteral("⌘+"), QStringLiteral("Ctrl++")},
        {QStringLiteral("⌘-"), QStringLiteral("Ctrl+-")},
        {QStringLiteral("⌘0"), QStringLiteral("Ctrl+0")},
        {QStringLiteral("⌘9"), QStringLiteral("Ctrl+9")},
        {QStringLiteral("⇧⌘S"), QStringLiteral("Ctrl+Shift+S")},
        {QStringLiteral("⇧⌘K"), QStringLiteral("Ctrl+Shift+K")},
        {QStringLiteral("⇧⌘A"), QStringLiteral("Ctrl+Shift+A")},
        // Recent chats: Control with a digit becomes Alt with the digit; Control-Tab stays.
        {QStringLiteral("⌃1"), QStringLiteral("Alt+1")},
        {QStringLiteral("⌃2"), QStringLiteral("Alt+2")},
        {QStringLiteral("⌃3"), QStringLiteral("Alt+3")},
        {QStringLiteral("⌃4"), QStringLiteral("Alt+4")},
        {QStringLiteral("⌃5"), QStringLiteral("Alt+5")},
        {QStringLiteral("⌃6"), QStringLiteral("Alt+6")},
        {QStringLiteral("⌃7"), QStringLiteral("Alt+7")},
        {QStringLiteral("⌃8"), QStringLiteral("Alt+8")},
        {QStringLiteral("⌃Tab"), QStringLiteral("Ctrl+Tab")},
        {QStringLiteral("⌃⇧Tab"), QStringLiteral("Ctrl+Shift+Tab")},
    };
    return table;
}

std::optional<QString> sequence(const QString &keys)
{
    // The first match wins. The sequence is read from the row and not derived from the symbols:
    // "⌥⌘T" gives "Ctrl+Shift+T", though Option is Alt in other rows.
    for (const auto &entry : entries())
        if (entry.keys == keys)
            return entry.sequence;
    return std::nullopt;
}

QString sequenceOrEmpty(const QString &keys)
{
    // No row has an empty sequence, so an empty result means that the table does not know the
    // shortcut.
    return sequence(keys).value_or(QString());
}

bool terminalKeeps(const QString &sequence)
{
    // Expects the translated text, such as "Ctrl+T", not the "⌘T" of the commands.
    return TerminalKeys::keeps(sequence);
}

} // namespace ShortcutTable
