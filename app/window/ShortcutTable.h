#pragma once

// The one table from the keyboard shortcuts as the app's commands name them ("⌘N", "⇧⌘F",
// "⌃1", "⌃Tab") to the key sequences of this desktop, in Qt's portable text ("Ctrl+N"). The
// Command key is Ctrl, Option is Alt and Shift is Shift; Control, which Linux desktops keep for
// themselves, and a few combinations the desktop or its input methods take, go to free
// combinations (docs/shortcuts.md lists them and says why).

#include <QList>
#include <QString>

#include <optional>

namespace ShortcutTable {

struct Entry {
    QString keys;     // as the commands name it: "⇧⌘N"
    QString sequence; // Qt's portable text: "Ctrl+Shift+N"
};

// Every entry, in the order of the menus.
const QList<Entry> &entries();
// The sequence of a shortcut; none when the table does not know it.
std::optional<QString> sequence(const QString &keys);
// The sequence of a shortcut, or the empty text when there is none (for menus).
QString sequenceOrEmpty(const QString &keys);
// Whether a focused terminal keeps a key sequence for the program running in it instead of the
// menus: Control with a letter, a digit or Tab (with or without Shift, never with Alt), and Alt with
// a digit.
bool terminalKeeps(const QString &sequence);

} // namespace ShortcutTable
