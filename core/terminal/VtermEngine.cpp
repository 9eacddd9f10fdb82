/*
 * Runs a libvterm terminal and turns its callbacks into state that a view can read: cells, cursor,
 * title, modes and damage. Program output enters through feed(), passes the input guard and
 * reaches libvterm, which calls back through the static trampolines into the engine object. Lines
 * leaving the top go to a scrollback deque and come back from it when libvterm asks for them.
 * Keys, mouse events and libvterm's own replies all leave through write(), except while ask()
 * diverts them. libvterm holds merged damage back until a flush, so feed(), reset() and resize()
 * each end their engine work with one.
 */
#include "core/terminal/VtermEngine.h"

#include <vterm.h>

#include <QList>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace {
// Bits of StoredCell::flags, set in pushLine() and read back by cell() and popLine(). They must
// fit in eight bits. A bold cell in both default colours is stored as 1 + 2 + 4 = 7.
enum StoredFlag : quint8 {
    defaultFgFlag = 1,
    defaultBgFlag = 2,
    boldFlag = 4,
    italicFlag = 8,
    underlineFlag = 16,
    reverseFlag = 32,
    strikeFlag = 64,
};

// The sixteen ANSI colours, chosen to read on the light and the dark terminal background alike
// (the engine's own blue all but vanishes on a dark one).
constexpr quint32 ansiPalette[16] = {
    0x000000, 0xCD3131, 0x10A050, 0xB8A300, 0x2472C8, 0xBC3FBC, 0x11A8CD, 0xE5E5E5,
    0x666666, 0xF14C4C, 0x23D18B, 0xD7C02A, 0x3B8EEA, 0xD670D6, 0x29B8DB, 0xFFFFFF,
};

// Each entry is 0xRRGGBB and is cut into bytes by shifting: 0xCD3131 gives red 0xCD, green 0x31,
// blue 0x31. Both the constructor and reset() call this after the screen reset.
void setPalette(VTermState *state)
{
    for (int i = 0; i < 16; ++i) {
        VTermColor color;
        vterm_color_rgb(&color, uint8_t(ansiPalette[i] >> 16), uint8_t(ansiPalette[i] >> 8), uint8_t(ansiPalette[i]));
        vterm_state_set_palette_color(state, i, &color);
    }
}

// The pointer is the `this` registered in the constructor, so the engine must stay at one address
// while libvterm lives; the class cannot be copied.
VtermEngine &engineOf(void *user)
{
    return *static_cast<VtermEngine *>(user);
}

// Damage is kept by whole rows, so the columns are dropped here. The end row is exclusive.
int onDamage(VTermRect rect, void *user)
{
    engineOf(user).damaged(rect.start_row, rect.end_row);
    return 1;
}

// The source columns go along so that moved() can tell a shift of whole rows from one of part of a
// row.
int onMoveRect(VTermRect dest, VTermRect src, void *user)
{
    engineOf(user).moved(dest.start_row, dest.end_row, src.start_row, src.end_row, src.start_col, src.end_col);
    return 1;
}

int onMoveCursor(VTermPos pos, VTermPos, int visible, void *user)
{
    engineOf(user).cursorMoved(pos.row, pos.col, visible);
    return 1;
}

int onTermProp(VTermProp prop, VTermValue *value, void *user)
{
    engineOf(user).propertySet(prop, value);
    return 1;
}

int onBell(void *user)
{
    engineOf(user).rang();
    return 1;
}

int onResize(int rows, int cols, void *user)
{
    engineOf(user).resized(rows, cols);
    return 1;
}

int onPushLine(int cols, const VTermScreenCell *cells, void *user)
{
    engineOf(user).pushLine(cols, cells);
    return 1;
}

// Zero tells libvterm that there is no kept line to put back.
int onPopLine(int cols, VTermScreenCell *cells, void *user)
{
    return engineOf(user).popLine(cols, cells) ? 1 : 0;
}

void onOutput(const char *bytes, size_t size, void *user)
{
    engineOf(user).write(bytes, qsizetype(size));
}

// The entries are matched by position, so their order must follow the members of
// VTermScreenCallbacks. libvterm keeps the pointer, which is why the table has static lifetime.
const VTermScreenCallbacks screenCallbacks = {
    onDamage, onMoveRect, onMoveCursor, onTermProp, onBell, onResize, onPushLine, onPopLine,
};

VTermModifier modifiersOf(int modifiers)
{
    int mod = VTERM_MOD_NONE;
    if (modifiers & TerminalEngine::shift)
        mod |= VTERM_MOD_SHIFT;
    if (modifiers & TerminalEngine::alt)
        mod |= VTERM_MOD_ALT;
    if (modifiers & TerminalEngine::control)
        mod |= VTERM_MOD_CTRL;
    return VTermModifier(mod);
}

} // namespace

// An empty cell gives an empty string, not a space; VtermEngine::text() puts the space in itself.
QString TerminalCell::text() const
{
    return QString::fromUcs4(chars, count);
}

std::unique_ptr<TerminalEngine> TerminalEngine::create(int rows, int cols)
{
    return std::make_unique<VtermEngine>(rows, cols);
}

// Sizes are raised to at least one row and minCols columns before libvterm sees them. The
// callbacks are registered before the reset, so what it reports already reaches this object; the
// damage rows are still empty then, and damaged() clamps to that size.
VtermEngine::VtermEngine(int rows, int cols) : m_rows(std::max(rows, 1)), m_cols(std::max(cols, minCols))
{
    m_vt = vterm_new(m_rows, m_cols);
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, onOutput, this);
    m_state = vterm_obtain_state(m_vt);
    m_screen = vterm_obtain_screen(m_vt);
    vterm_screen_set_callbacks(m_screen, &screenCallbacks, this);
    vterm_screen_enable_altscreen(m_screen, 1);
    // With this setting damage is merged and scrolls are reported as moves, but nothing is certain
    // to arrive until vterm_screen_flush_damage() is called.
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_reset(m_screen, 1);
    setPalette(m_state);
    clearDamage();
    markAll();
}

VtermEngine::~VtermEngine()
{
    vterm_free(m_vt);
}

// The guard fills m_guarded with bytes for the engine and m_held with actions to take at given
// offsets in them. For "ab", ESC [ 3 b, "c" the guarded bytes are a, b, a cancel and c, with a
// repeat of 3 held at offset 3: the first three bytes are written, b is repeated, then c follows.
void VtermEngine::feed(const char *bytes, qsizetype size)
{
    if (size <= 0)
        return;
    m_guarded.resize(0);
    m_held.clear();
    m_guard.feed(bytes, size, m_guarded, m_held);
    qsizetype done = 0;
    for (const VtermInputGuard::Held &held : m_held) {
        // The text before a held action must be in the engine first: a repeat reads its character
        // off the screen, and a reply must keep its place among the engine's own replies.
        if (held.at > done)
            vterm_input_write(m_vt, m_guarded.constData() + done, size_t(held.at - done));
        done = held.at;
        if (held.kind == VtermInputGuard::Held::repeat)
            repeatLast(held.count);
        else
            write(VtermInputGuard::unknownStatusReply, qsizetype(sizeof VtermInputGuard::unknownStatusReply - 1));
    }
    if (m_guarded.size() > done)
        vterm_input_write(m_vt, m_guarded.constData() + done, size_t(m_guarded.size() - done));
    // A large feed's copy is not kept for the small ones that follow.
    if (m_guarded.capacity() > (1 << 20))
        m_guarded = QByteArray();
    vterm_screen_flush_damage(m_screen);
}

// The copies go in as ordinary text, so they take the colours and attributes in force now, not
// those of the cell they were read from.
void VtermEngine::repeatLast(int count)
{
    // The character written last is the one before the cursor (programs repeat one they just
    // wrote); repeats stop at the line's end, as the sequence does.
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    VTermScreenCell cell;
    if (pos.col <= 0 || !vterm_screen_get_cell(m_screen, VTermPos{pos.row, pos.col - 1}, &cell))
        return;
    // This value marks the right half of a wide character; the character itself is one column
    // further left.
    if (cell.chars[0] == uint32_t(-1)) {
        if (pos.col < 2 || !vterm_screen_get_cell(m_screen, VTermPos{pos.row, pos.col - 2}, &cell))
            return;
    }
    if (cell.chars[0] == 0 || cell.chars[0] == uint32_t(-1))
        return;
    char32_t chars[VTERM_MAX_CHARS_PER_CELL];
    int length = 0;
    // The array is ended by a zero only when it is not full, so the length is checked first.
    // Combining marks are copied with their base character.
    while (length < VTERM_MAX_CHARS_PER_CELL && cell.chars[length] != 0) {
        chars[length] = char32_t(cell.chars[length]);
        ++length;
    }
    const QByteArray one = QString::fromUcs4(chars, length).toUtf8();
    const int width = std::max<int>(cell.width, 1);
    // Whole copies that still fit: with 80 columns, the cursor at column 77 and a wide character,
    // (80 - 77) / 2 leaves room for one. A huge count is cut to this as well.
    const int room = (m_cols - pos.col) / width;
    QByteArray copies;
    for (int i = 0; i < std::min(count, room); ++i)
        copies += one;
    if (!copies.isEmpty())
        vterm_input_write(m_vt, copies.constData(), size_t(copies.size()));
}

// The scrollback limit and the output callback survive a reset. The fields are set after the
// flush, so they overwrite whatever the engine reported while resetting.
void VtermEngine::reset()
{
    m_scrollback.clear();
    // The engine's reset leaves its parser where it was: a cancel ends an escape it was reading,
    // as the guard forgets its own.
    m_guard.reset();
    vterm_input_write(m_vt, "\x18", 1);
    vterm_screen_reset(m_screen, 1);
    setPalette(m_state);
    vterm_screen_flush_damage(m_screen);
    m_title.clear();
    m_mouseMode = MouseMode::none;
    m_altScreen = false;
    m_cursorVisible = true;
    m_cursor = {};
    clearDamage();
    markAll();
}

// An unchanged size returns early and marks no damage.
void VtermEngine::resize(int rows, int cols)
{
    rows = std::max(rows, 1);
    cols = std::max(cols, minCols);
    if (rows == m_rows && cols == m_cols)
        return;
    // This has to come before vterm_set_size(), while both the engine and m_rows still have the
    // old height.
    if (rows < m_rows)
        prepareShorterScreen(rows);
    // The call can come back into pushLine(), popLine() and resized() before it returns.
    vterm_set_size(m_vt, rows, cols);
    vterm_screen_flush_damage(m_screen);
    m_rows = rows;
    m_cols = cols;
    markAll();
}

// While m_asked is set, write() collects the engine's output in `reply` instead of sending it out.
// libvterm answers during the input call, so the reply is complete on return; m_asked must be
// cleared then, as it points to a local.
QByteArray VtermEngine::ask(const char *request)
{
    // A cancel first ends whatever the program's output left open in the engine's parser, so the
    // request is read as one. (The guard holds back any sequence it has not seen end.)
    QByteArray reply;
    m_asked = &reply;
    vterm_input_write(m_vt, "\x18", 1);
    vterm_input_write(m_vt, request, std::strlen(request));
    m_asked = nullptr;
    return reply;
}

namespace {
// The two numbers of a status reply such as "ESC P 1 $ r 30;45 r ESC \\" (the numbers after `mark`).
std::optional<std::pair<int, int>> replyPair(const QByteArray &reply, const char *mark)
{
    // With the mark "$r", a reply ending in "$r1;24r ESC \\" splits into "1" and "24r ESC \\". The
    // tail is chopped back to its last digit, which gives {1, 24}. A missing mark, fewer than two
    // parts or a part that is no number gives nullopt.
    const qsizetype at = reply.indexOf(mark);
    if (at < 0)
        return std::nullopt;
    const QList<QByteArray> parts = reply.mid(at + qsizetype(std::strlen(mark))).split(';');
    if (parts.size() < 2)
        return std::nullopt;
    bool firstOk = false, secondOk = false;
    QByteArray second = parts[1];
    while (!second.isEmpty() && !std::isdigit(static_cast<unsigned char>(second.back())))
        second.chop(1);
    const int first = parts[0].toInt(&firstOk);
    const int last = second.toInt(&secondOk);
    if (!firstOk || !secondOk)
        return std::nullopt;
    return std::pair{first, last};
}


// Takes positions counted from zero and writes them counted from one: row 4, column 0 becomes "ESC
// [ 5 ; 1 H". Negative values go to the first row or column.
QByteArray cursorTo(int row, int col)
{
    return "\x1b[" + QByteArray::number(std::max(row, 0) + 1) + ';' + QByteArray::number(std::max(col, 0) + 1) + 'H';
}
} // namespace

void VtermEngine::prepareShorterScreen(int rows)
{
    VTermPos cursor;
    vterm_state_get_cursorpos(m_state, &cursor);
    // The engine keeps the lowest written line in sight and moves everything up to make room,
    // the cursor too, even past the top, and then writes outside its grid. Lines that far below
    // the cursor are dropped instead, as other terminals drop what falls off the bottom.
    const int keepTo = cursor.row + rows;
    bool erase = false;
    // A row that is at its end from column 0 has nothing written on it. One written row is enough
    // to need the erase.
    for (int row = keepTo; row < m_rows && !erase; ++row)
        erase = !vterm_screen_is_eol(m_screen, VTermPos{row, 0});
    // A scroll region left reaching past the new bottom would be scrolled outside the grid.
    const auto region = replyPair(ask("\x1bP$qr\x1b\\"), "$r");
    // The region's bottom counts from one, so a value equal to `rows` still fits. A reply that
    // could not be read counts as a region to release.
    const bool release = !region || region->second > rows;
    if (!erase && !release)
        return;
    // With origin mode on, cursor positions count from the region's top left; it is turned off
    // while the cursor moves about, and the cursor goes back where it was.
    const bool origin = ask("\x1b[?6$p").contains("?6;1$y");
    int top = 0;
    int left = 0;
    // Once the region is released the top is row 0, so its old top counts only if it stays. With a
    // region of 5 to 20, top is 4, and a cursor on row 10 is addressed as row 6 of the region.
    if (origin) {
        if (!release && region)
            top = region->first - 1;
        if (const auto margins = replyPair(ask("\x1bP$qs\x1b\\"), "$r"))
            left = margins->first - 1;
    }
    // The order matters: origin mode goes off before the erase is addressed in screen rows, and
    // comes back before the final move, which is relative to it. Changing origin mode or the
    // region sends the cursor home, so restoring the cursor comes last.
    QByteArray moves;
    if (origin)
        moves += "\x1b[?6l";
    if (release)
        moves += "\x1b[r";
    if (erase)
        moves += cursorTo(keepTo, 0) + "\x1b[J";
    if (origin)
        moves += "\x1b[?6h";
    moves += cursorTo(cursor.row - top, cursor.col - left);
    vterm_input_write(m_vt, moves.constData(), size_t(moves.size()));
}

// The oldest lines are at the front and go first. A limit of zero, or a negative one, empties the
// scrollback and makes pushLine() keep nothing.
void VtermEngine::setScrollbackLimit(int lines)
{
    m_scrollbackLimit = std::max(lines, 0);
    while (int(m_scrollback.size()) > m_scrollbackLimit)
        m_scrollback.pop_front();
}

namespace {
// A colour as RGB: direct for truecolor, through the palette for an indexed one.
TerminalRgb rgbOf(VTermScreen *screen, VTermColor color)
{
    // The colour is a copy, so converting it in place leaves the caller's cell as it was.
    if (!VTERM_COLOR_IS_RGB(&color))
        vterm_screen_convert_color_to_rgb(screen, &color);
    return terminalRgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

// A cell that draws nothing: no character, the default background and no lines or inversion.
bool isBlankCell(const VTermScreenCell &cell)
{
    // The foreground, bold and italic do not count, since they show nothing without a character.
    // Inversion does, because it would paint the cell.
    return (cell.chars[0] == 0 || cell.chars[0] == ' ') && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) && !cell.attrs.reverse
        && !cell.attrs.underline && !cell.attrs.strike;
}
} // namespace

// `raw` must point to a VTermScreenCell. The characters end at the first zero or at maxChars,
// whichever comes first, and further combining marks are left out.
TerminalCell VtermEngine::convert(const void *raw) const
{
    const auto &src = *static_cast<const VTermScreenCell *>(raw);
    TerminalCell cell;
    if (src.chars[0] == uint32_t(-1)) {
        cell.width = 0; // the right half of a wide character
    } else {
        cell.width = quint8(std::clamp<int>(src.width, 1, 2));
        while (cell.count < TerminalCell::maxChars && src.chars[cell.count] != 0)
            ++cell.count;
        std::copy_n(src.chars, cell.count, cell.chars);
    }
    // Default colours are the view's to choose: only the others are worked out.
    cell.defaultFg = VTERM_COLOR_IS_DEFAULT_FG(&src.fg);
    cell.defaultBg = VTERM_COLOR_IS_DEFAULT_BG(&src.bg);
    if (!cell.defaultFg)
        cell.fg = rgbOf(m_screen, src.fg);
    if (!cell.defaultBg)
        cell.bg = rgbOf(m_screen, src.bg);
    cell.bold = src.attrs.bold;
    cell.italic = src.attrs.italic;
    cell.underline = src.attrs.underline != 0;
    cell.reverse = src.attrs.reverse;
    cell.strike = src.attrs.strike;
    return cell;
}

// Rows from 0 are the screen and negative rows the scrollback, with -1 the newest line. A position
// outside both gives a default cell, as does a column past the kept part of a scrollback line.
TerminalCell VtermEngine::cell(TerminalPos pos) const
{
    TerminalCell cell;
    if (pos.col < 0 || pos.row >= m_rows)
        return cell;
    if (pos.row >= 0) {
        if (pos.col >= m_cols)
            return cell;
        VTermScreenCell raw;
        if (!vterm_screen_get_cell(m_screen, VTermPos{pos.row, pos.col}, &raw))
            return cell;
        return convert(&raw);
    }
    // With 100 kept lines, row -1 is index 99 and row -100 is index 0; row -101 gives -1 and is
    // refused.
    const qsizetype index = qsizetype(m_scrollback.size()) + pos.row;
    if (index < 0)
        return cell;
    const Line &line = m_scrollback[size_t(index)];
    if (pos.col >= qsizetype(line.cells.size()))
        return cell;
    const StoredCell &stored = line.cells[size_t(pos.col)];
    cell.width = stored.width;
    if (stored.width > 0 && stored.ch != 0) {
        cell.chars[0] = stored.ch;
        cell.count = 1;
        // Marks sit in a side list keyed by column, so the list is searched for this cell's entry;
        // they follow the base character until the cell is full.
        for (const Marks &marks : line.marks) {
            if (marks.col != pos.col)
                continue;
            for (char32_t mark : marks.chars)
                if (cell.count < TerminalCell::maxChars)
                    cell.chars[cell.count++] = mark;
        }
    }
    cell.fg = stored.fg;
    cell.bg = stored.bg;
    cell.defaultFg = stored.flags & defaultFgFlag;
    cell.defaultBg = stored.flags & defaultBgFlag;
    cell.bold = stored.flags & boldFlag;
    cell.italic = stored.flags & italicFlag;
    cell.underline = stored.flags & underlineFlag;
    cell.reverse = stored.flags & reverseFlag;
    cell.strike = stored.flags & strikeFlag;
    return cell;
}

// Both ends are included and may come in either order. Spaces at the end of each row are dropped,
// whether they were written or only stand for empty cells.
QString VtermEngine::text(TerminalPos from, TerminalPos to) const
{
    if (to < from)
        std::swap(from, to);
    from.row = std::max(from.row, -scrollbackLines());
    to.row = std::min(to.row, m_rows - 1);
    QString out;
    for (int row = from.row; row <= to.row; ++row) {
        // The first row starts at from.col and the last ends at to.col; rows between them are
        // taken whole.
        const int first = row == from.row ? std::max(from.col, 0) : 0;
        const int last = row == to.row ? std::min(to.col, m_cols - 1) : m_cols - 1;
        QString line;
        for (int col = first; col <= last; ++col) {
            const TerminalCell c = cell({row, col});
            // The left half has already given the whole wide character.
            if (c.width == 0)
                continue;
            if (c.count == 0)
                line += QLatin1Char(' ');
            else
                line += c.text();
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        // The break goes before each row but the first, so an empty row still counts and the text
        // does not end in an extra break.
        if (row != from.row)
            out += QLatin1Char('\n');
        out += line;
    }
    return out;
}

// ---- Damage ----

void VtermEngine::clearDamage()
{
    m_damage = Damage{};
    m_damage.rows.assign(size_t(m_rows), false);
}

// Earlier moves are pointless once the whole screen is drawn anew, so they go; the counts of bells
// and pushed lines stay for the next takeDamage().
void VtermEngine::markAll()
{
    m_damage.rows.assign(size_t(m_rows), true);
    m_damage.moves.clear();
    m_damage.cleared = true;
}

TerminalEngine::Damage VtermEngine::takeDamage()
{
    Damage taken = std::move(m_damage);
    clearDamage();
    return taken;
}

// `bottom` is exclusive. The range is clamped to the size of the damage list, so a report that
// does not match it cannot write outside.
void VtermEngine::damaged(int top, int bottom)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, int(m_damage.rows.size()));
    for (int row = top; row < bottom; ++row)
        m_damage.rows[size_t(row)] = true;
}

// `by` is positive when content moves up. A scroll up by one on 24 rows moves 1..24 to 0..23: the
// span is 0 to 24, each row takes the flag of the row below, and row 23 is marked.
void VtermEngine::moved(int destTop, int destBottom, int srcTop, int srcBottom, int srcLeft, int srcRight)
{
    const int by = srcTop - destTop;
    // A Move describes whole rows only, so a shift of part of the width is drawn again instead.
    // After markAll() no move is recorded, since everything is redrawn anyway.
    if (srcLeft != 0 || srcRight != m_cols || by == 0 || m_damage.cleared) {
        damaged(destTop, destBottom);
        return;
    }
    const int top = std::min(destTop, srcTop);
    const int bottom = std::max(destBottom, srcBottom);
    if (top < 0 || bottom > int(m_damage.rows.size()) || std::abs(by) >= bottom - top) {
        markAll();
        return;
    }
    // Rows waiting to be drawn move with their content; the rows left behind are drawn anew.
    auto &rows = m_damage.rows;
    // Each loop runs so that a flag is read before it is overwritten: upwards in row number here,
    // downwards in the other branch.
    if (by > 0) {
        for (int row = top; row < bottom - by; ++row)
            rows[size_t(row)] = rows[size_t(row + by)];
        for (int row = std::max(bottom - by, top); row < bottom; ++row)
            rows[size_t(row)] = true;
    } else {
        for (int row = bottom - 1; row >= top - by; --row)
            rows[size_t(row)] = rows[size_t(row + by)];
        for (int row = top; row < std::min(top - by, bottom); ++row)
            rows[size_t(row)] = true;
    }
    // Moves stay in the order they happened, and the row flags describe the screen after all of
    // them.
    m_damage.moves.push_back(Move{top, bottom, by});
}

TerminalPos VtermEngine::cursor() const
{
    // libvterm can report a cursor just outside the grid (a column of -1 after some malformed
    // output on a narrow screen): the screen's cursor stays on it, at most just past the last
    // column where a line waits to wrap.
    return {std::clamp(m_cursor.row, 0, std::max(m_rows - 1, 0)), std::clamp(m_cursor.col, 0, m_cols)};
}

void VtermEngine::cursorMoved(int row, int col, bool visible)
{
    m_cursor = {row, col};
    m_cursorVisible = visible;
}

void VtermEngine::propertySet(int prop, const void *raw)
{
    const auto &value = *static_cast<const VTermValue *>(raw);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        m_cursorVisible = value.boolean;
        break;
    case VTERM_PROP_ALTSCREEN:
        // The two screens share no content, so the switch redraws everything.
        m_altScreen = value.boolean;
        markAll();
        break;
    case VTERM_PROP_TITLE:
        m_title = QString::fromUtf8(value.string ? value.string : "");
        break;
    // Any other value turns reporting off, and mouseMove() and mouseButton() then do nothing.
    case VTERM_PROP_MOUSE:
        m_mouseMode = value.number == VTERM_PROP_MOUSE_CLICK ? MouseMode::click
            : value.number == VTERM_PROP_MOUSE_DRAG          ? MouseMode::drag
            : value.number == VTERM_PROP_MOUSE_MOVE          ? MouseMode::move
                                                             : MouseMode::none;
        break;
    default:
        break;
    }
}

// Called from inside vterm_set_size(). Marking everything also gives the damage list its new
// length, so that later reports are not clamped to the old one.
void VtermEngine::resized(int rows, int cols)
{
    m_rows = rows;
    m_cols = cols;
    markAll();
}

// ---- Scrollback ----

void VtermEngine::pushLine(int cols, const void *raw)
{
    // Nothing is counted as pushed either, so a view does not expect lines that were not kept.
    if (m_scrollbackLimit == 0)
        return;
    const auto *cells = static_cast<const VTermScreenCell *>(raw);
    // Blank cells at the line's end are not kept; the rest go over one by one.
    int used = cols;
    while (used > 0 && isBlankCell(cells[used - 1]))
        --used;
    Line line;
    line.cells.resize(static_cast<size_t>(used));
    for (int col = 0; col < used; ++col) {
        const VTermScreenCell &src = cells[col];
        StoredCell &stored = line.cells[size_t(col)];
        if (src.chars[0] == uint32_t(-1)) {
            stored.width = 0;
        } else {
            stored.ch = src.chars[0];
            stored.width = quint8(std::clamp<int>(src.width, 1, 2));
            // Only cells with more than one character get an entry in the side list, which keeps
            // StoredCell small and of fixed size.
            if (src.chars[0] != 0 && src.chars[1] != 0) {
                Marks marks{col, {}};
                for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && src.chars[i] != 0; ++i)
                    marks.chars.push_back(char32_t(src.chars[i]));
                line.marks.push_back(std::move(marks));
            }
        }
        const bool defaultFg = VTERM_COLOR_IS_DEFAULT_FG(&src.fg);
        const bool defaultBg = VTERM_COLOR_IS_DEFAULT_BG(&src.bg);
        // Colours are fixed as RGB when the line leaves the screen, so a later palette change does
        // not alter it. Default colours are kept as flags and stay the view's choice.
        if (!defaultFg)
            stored.fg = rgbOf(m_screen, src.fg);
        if (!defaultBg)
            stored.bg = rgbOf(m_screen, src.bg);
        stored.flags = quint8((defaultFg ? defaultFgFlag : 0) | (defaultBg ? defaultBgFlag : 0) | (src.attrs.bold ? boldFlag : 0)
                              | (src.attrs.italic ? italicFlag : 0) | (src.attrs.underline ? underlineFlag : 0)
                              | (src.attrs.reverse ? reverseFlag : 0) | (src.attrs.strike ? strikeFlag : 0));
    }
    m_scrollback.push_back(std::move(line));
    // The size grows by one line at a time, so dropping one is enough.
    if (int(m_scrollback.size()) > m_scrollbackLimit)
        m_scrollback.pop_front();
    ++m_damage.pushed;
}

// Takes the newest line out of the scrollback and fills `cols` cells from it, padding with blank
// default cells where the line is shorter. Cells beyond `cols` are lost, as the line is no longer
// kept.
bool VtermEngine::popLine(int cols, void *raw)
{
    if (m_scrollback.empty())
        return false;
    auto *cells = static_cast<VTermScreenCell *>(raw);
    const Line line = std::move(m_scrollback.back());
    m_scrollback.pop_back();
    VTermColor fg, bg;
    vterm_state_get_default_colors(m_state, &fg, &bg);
    for (int col = 0; col < cols; ++col) {
        VTermScreenCell &cell = cells[col];
        // The engine's buffer is cleared first, so columns skipped below are still valid blank
        // cells.
        cell = VTermScreenCell{};
        cell.width = 1;
        cell.fg = fg;
        cell.bg = bg;
        if (col >= int(line.cells.size()))
            continue;
        const StoredCell &s = line.cells[size_t(col)];
        // A wide character kept from a wider screen that has no room for its right half here
        // stays out: the engine would write that half past the line's end.
        if (s.width == 2 && col + 1 >= cols)
            continue;
        if (s.width == 0) {
            cell.chars[0] = uint32_t(-1);
        } else {
            cell.chars[0] = s.ch;
            cell.width = char(s.width);
        }
        for (const Marks &marks : line.marks)
            if (marks.col == col)
                for (size_t i = 0; i < marks.chars.size() && i + 1 < VTERM_MAX_CHARS_PER_CELL; ++i)
                    cell.chars[i + 1] = marks.chars[i];
        if (!(s.flags & defaultFgFlag))
            vterm_color_rgb(&cell.fg, (s.fg >> 16) & 0xff, (s.fg >> 8) & 0xff, s.fg & 0xff);
        if (!(s.flags & defaultBgFlag))
            vterm_color_rgb(&cell.bg, (s.bg >> 16) & 0xff, (s.bg >> 8) & 0xff, s.bg & 0xff);
        cell.attrs.bold = (s.flags & boldFlag) != 0;
        cell.attrs.italic = (s.flags & italicFlag) != 0;
        cell.attrs.underline = (s.flags & underlineFlag) ? 1 : 0;
        cell.attrs.reverse = (s.flags & reverseFlag) != 0;
        cell.attrs.strike = (s.flags & strikeFlag) != 0;
    }
    return true;
}

// ---- Input ----

void VtermEngine::write(const char *bytes, qsizetype size)
{
    // A reply to ask() stops here; the output callback does not see it. Without a callback, other
    // output is dropped.
    if (m_asked) {
        m_asked->append(bytes, size);
        return;
    }
    if (m_output && size > 0)
        m_output(bytes, size);
}

// libvterm picks the byte sequence from the key, the modifiers and the modes the program has set,
// and sends it through onOutput() to write().
void VtermEngine::key(Key key, int modifiers)
{
    VTermKey code = VTERM_KEY_NONE;
    switch (key) {
    case Key::enter:
        code = VTERM_KEY_ENTER;
        break;
    case Key::tab:
        code = VTERM_KEY_TAB;
        break;
    case Key::backspace:
        code = VTERM_KEY_BACKSPACE;
        break;
    case Key::escape:
        code = VTERM_KEY_ESCAPE;
        break;
    case Key::up:
        code = VTERM_KEY_UP;
        break;
    case Key::down:
        code = VTERM_KEY_DOWN;
        break;
    case Key::left:
        code = VTERM_KEY_LEFT;
        break;
    case Key::right:
        code = VTERM_KEY_RIGHT;
        break;
    case Key::insert:
        code = VTERM_KEY_INS;
        break;
    case Key::del:
        code = VTERM_KEY_DEL;
        break;
    case Key::home:
        code = VTERM_KEY_HOME;
        break;
    case Key::end:
        code = VTERM_KEY_END;
        break;
    case Key::pageUp:
        code = VTERM_KEY_PAGEUP;
        break;
    case Key::pageDown:
        code = VTERM_KEY_PAGEDOWN;
        break;
    default:
        // Keys not named above are taken as function keys, counted from f1: f1 gives 1 and f3
        // gives 3. This relies on their enumerators being consecutive.
        code = VTermKey(VTERM_KEY_FUNCTION(int(key) - int(Key::f1) + 1));
        break;
    }
    vterm_keyboard_key(m_vt, code, modifiersOf(modifiers));
}

void VtermEngine::character(char32_t c, int modifiers)
{
    vterm_keyboard_unichar(m_vt, uint32_t(c), modifiersOf(modifiers));
}

void VtermEngine::paste(const QString &text)
{
    // Line breaks go as the Return key sends them; the end-of-paste mark inside the text would
    // let it run as typed commands, so it is left out.
    QString clean = text;
    // The pairs must go first, or each would turn into two returns: "a\r\nb\nc" becomes "a\rb\rc".
    clean.replace(QLatin1String("\r\n"), QLatin1String("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
    clean.remove(QLatin1String("\x1b[201~"));
    // libvterm sends the marks around the text only if the program has turned bracketed paste on.
    // The text itself goes straight to write(), between the two calls.
    vterm_keyboard_start_paste(m_vt);
    const QByteArray bytes = clean.toUtf8();
    write(bytes.constData(), bytes.size());
    vterm_keyboard_end_paste(m_vt);
}

// Positions outside the grid are brought to its nearest edge, so a drag beyond the view still
// reports a valid cell.
void VtermEngine::mouseMove(int row, int col, int modifiers)
{
    if (m_mouseMode == MouseMode::none)
        return;
    vterm_mouse_move(m_vt, std::clamp(row, 0, m_rows - 1), std::clamp(col, 0, m_cols - 1), modifiersOf(modifiers));
}

// No position is passed: libvterm reports the button at the place last given to mouseMove(), so
// that call has to come first.
void VtermEngine::mouseButton(int button, bool pressed, int modifiers)
{
    if (m_mouseMode == MouseMode::none)
        return;
    vterm_mouse_button(m_vt, button, pressed, modifiersOf(modifiers));
}
