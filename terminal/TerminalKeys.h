#pragma once

// Which key sequences a focused terminal keeps for the program running in it rather than the
// app's menus: Control with a letter, a digit or Tab (with or without Shift, never with Alt), and
// Alt with a digit or a letter. Sequences in Qt's portable text ("Ctrl+Shift+C").

#include <QString>

namespace TerminalKeys {
bool keeps(const QString &sequence);
} // namespace TerminalKeys
