#pragma once

// Keys of a focused terminal: what the program in it gets for a key press (special keys by name,
// characters with Control and Alt as Meta), and which key sequences the terminal keeps from the
// app's menus.

class QKeyEvent;
class TerminalEngine;

namespace TerminalKeyInput {
// Hands the key to the engine, which encodes it for the program; false when it means nothing there.
bool press(TerminalEngine &engine, const QKeyEvent &event);
// Whether the terminal keeps the key from the menus: keys without Control or Alt, and the
// control keys terminals keep (TerminalKeys).
bool keeps(const QKeyEvent &event);
// The terminal's own copy and paste keys (Ctrl+Shift+C, Ctrl+Shift+V, Shift+Insert).
bool isCopy(const QKeyEvent &event);
bool isPaste(const QKeyEvent &event);
} // namespace TerminalKeyInput
