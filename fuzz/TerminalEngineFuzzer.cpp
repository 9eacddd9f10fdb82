// libFuzzer harness for the terminal engine: a program's output, with the window resized, the
// engine reset and the screen read between pieces of it, must never crash the engine or make it
// read or write outside its memory, and the engine must keep its cursor and damage inside the grid.
//
// Input: two bytes for the starting size, then bytes fed as output, where 0xff starts a command:
// 0xff 0xff feeds one 0xff; 0xff 0 r c resizes to r rows, c columns; 0xff 1 reads every cell,
// the text and the damage; 0xff 2 resets; 0xff 3 sends a key, a character and a paste.

#include "core/terminal/TerminalEngine.h"

#include <cstddef>
#include <cstdint>

namespace {
int rowsOf(uint8_t byte)
{
    return 1 + byte % 60;
}
int colsOf(uint8_t byte)
{
    return 1 + byte % 160;
}

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

void readAll(TerminalEngine &engine)
{
    volatile quint32 sum = 0;
    for (int row = -engine.scrollbackLines(); row < engine.rows(); ++row)
        for (int col = 0; col <= engine.cols(); ++col) {
            const TerminalCell cell = engine.cell({row, col});
            sum = sum + cell.count + cell.fg + (cell.count ? cell.chars[0] : 0);
        }
    const QString text = engine.text({-engine.scrollbackLines(), 0}, {engine.rows() - 1, engine.cols() - 1});
    sum = sum + quint32(text.size());
    const TerminalEngine::Damage damage = engine.takeDamage();
    check(int(damage.rows.size()) == engine.rows());
    for (const TerminalEngine::Move &move : damage.moves)
        check(move.top >= 0 && move.bottom <= engine.rows() && move.top < move.bottom);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const auto engine = TerminalEngine::create(rowsOf(data[0]), colsOf(data[1]));
    engine->setScrollbackLimit(100);
    volatile size_t sent = 0;
    engine->setOutput([&sent](const char *, qsizetype n) { sent = sent + size_t(n); });
    const auto *bytes = reinterpret_cast<const char *>(data);
    size_t at = 2;
    while (at < size) {
        if (data[at] != 0xff) {
            size_t end = at;
            while (end < size && data[end] != 0xff)
                ++end;
            engine->feed(bytes + at, qsizetype(end - at));
            at = end;
        } else if (at + 1 < size && data[at + 1] == 0xff) {
            engine->feed(bytes + at, 1);
            at += 2;
        } else if (at + 1 < size) {
            const uint8_t command = data[at + 1] % 4;
            at += 2;
            if (command == 0 && at + 1 < size) {
                engine->resize(rowsOf(data[at]), colsOf(data[at + 1]));
                at += 2;
            } else if (command == 1) {
                readAll(*engine);
            } else if (command == 2) {
                engine->reset();
            } else if (command == 3) {
                engine->key(TerminalEngine::Key::up, TerminalEngine::shift);
                engine->character(U'é', TerminalEngine::alt);
                engine->paste(QStringLiteral("a\nb\x1b[201~c"));
                engine->mouseMove(engine->rows() + 5, -3, 0);
                engine->mouseButton(1, true, 0);
            }
        } else {
            ++at;
        }
        const TerminalPos cursor = engine->cursor();
        check(cursor.row >= 0 && cursor.row < engine->rows() && cursor.col >= 0 && cursor.col <= engine->cols());
    }
    readAll(*engine);
    return 0;
}
