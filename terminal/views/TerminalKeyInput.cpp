/*
 * Turns Qt key events into calls on the terminal engine and decides which keys belong to the
 * terminal. press() tries three ways in order: named special keys, then a printable key held with
 * Control, then the text Qt made of the press. Special keys come first because Return, Tab,
 * Backspace and Escape carry control characters as text, which the last step drops.
 */
#include "terminal/views/TerminalKeyInput.h"

#include "core/terminal/TerminalEngine.h"
#include "terminal/TerminalKeys.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <optional>

namespace {
int modifiersOf(Qt::KeyboardModifiers mods)
{
    int out = TerminalEngine::noModifier;
    if (mods & Qt::ShiftModifier)
        out |= TerminalEngine::shift;
    if (mods & Qt::AltModifier)
        out |= TerminalEngine::alt;
    if (mods & Qt::ControlModifier)
        out |= TerminalEngine::control;
    return out;
}

std::optional<TerminalEngine::Key> specialKey(int key)
{
    using K = TerminalEngine::Key;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return K::enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return K::tab;
    case Qt::Key_Backspace:
        return K::backspace;
    case Qt::Key_Escape:
        return K::escape;
    case Qt::Key_Up:
        return K::up;
    case Qt::Key_Down:
        return K::down;
    case Qt::Key_Left:
        return K::left;
    case Qt::Key_Right:
        return K::right;
    case Qt::Key_Insert:
        return K::insert;
    case Qt::Key_Delete:
        return K::del;
    case Qt::Key_Home:
        return K::home;
    case Qt::Key_End:
        return K::end;
    case Qt::Key_PageUp:
        return K::pageUp;
    case Qt::Key_PageDown:
        return K::pageDown;
    default:
        break;
    }
    // Relies on f1 to f12 being consecutive in the engine's enum, as they are in Qt's: Key_F5 is
    // Key_F1 + 4, so it gives f1 + 4. F13 and above are not special keys here.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return K(int(K::f1) + (key - Qt::Key_F1));
    return std::nullopt;
}
} // namespace

namespace TerminalKeyInput {

bool isCopy(const QKeyEvent &event)
{
    // Meta and the keypad bit are masked out and don't affect the match, while Alt held as well
    // prevents it.
    return event.key() == Qt::Key_C
        && (event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))
        == (Qt::ControlModifier | Qt::ShiftModifier);
}

bool isPaste(const QKeyEvent &event)
{
    const auto mods = event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    return (event.key() == Qt::Key_V && mods == (Qt::ControlModifier | Qt::ShiftModifier))
        || (event.key() == Qt::Key_Insert && mods == Qt::ShiftModifier);
}

bool keeps(const QKeyEvent &event)
{
    const auto mods = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Shift is not in the mask, so Shift with a letter and bare function keys stay with the
    // terminal too.
    if (mods == Qt::NoModifier)
        return true;
    const QString sequence = QKeySequence(event.keyCombination()).toString(QKeySequence::PortableText);
    return TerminalKeys::keeps(sequence);
}

bool press(TerminalEngine &engine, const QKeyEvent &event)
{
    int mods = modifiersOf(event.modifiers());
    const int key = event.key();
    // Qt reports Shift+Tab as Backtab, and specialKey() maps both to tab, so only the shift bit
    // tells them apart.
    if (key == Qt::Key_Backtab)
        mods |= TerminalEngine::shift;
    if (const auto special = specialKey(key)) {
        engine.key(*special, mods);
        return true;
    }
    if (mods & TerminalEngine::control) {
        // Control goes with the key, not with the text the keyboard made of it.
        char32_t c = 0;
        // Letters go out in lower case: Key_C minus Key_A is 2, which gives 'c' whether or not
        // Shift is held. Shift itself travels in mods.
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            c = char32_t(U'a' + (key - Qt::Key_A));
        else if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
            c = char32_t(key);
        if (c != 0) {
            engine.character(c, mods);
            return true;
        }
    }
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    bool sent = false;
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x20 || c == 0x7f)
            continue; // control characters come through the keys above
        // Control can still be set here when the key lies outside the printable ASCII range above.
        // It is stripped so the character goes out as typed text, while Alt and Shift stay.
        engine.character(c, mods & ~TerminalEngine::control);
        sent = true;
    }
    return sent;
}

} // namespace TerminalKeyInput
