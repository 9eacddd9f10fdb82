#include "core/terminal/VtermInputGuard.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr char esc = '\x1b';

// The first byte of U+0080 to U+00BF in UTF-8, and the second bytes of the C1 controls among them.
constexpr unsigned char c1Lead = 0xC2;
bool isC1Trail(unsigned char c)
{
    return c >= 0x80 && c <= 0x9F;
}

// NUL and DEL: the engine passes over them wherever they come.
bool isSkipped(unsigned char c)
{
    return c == 0x00 || c == 0x7f;
}

bool isCancel(unsigned char c)
{
    return c == 0x18 || c == 0x1a; // CAN, SUB
}
} // namespace

void VtermInputGuard::reset()
{
    m_state = State::ground;
    m_escapeSent = false;
    m_params.clear();
    m_leader.clear();
    m_intermediates.clear();
    m_string.clear();
}

void VtermInputGuard::startCsi()
{
    m_state = State::csiLeader;
    m_leader.clear();
    m_intermediates.clear();
    m_params.assign(1, Param{});
}

bool VtermInputGuard::opens(unsigned char c, QByteArray &out)
{
    if (c != '[' && c != 'P')
        return false;
    // What is held may never reach the engine: a cancel leaves it where the escape would have,
    // out of any escape or string of which it read a part.
    out.append('\x18');
    if (c == '[') {
        startCsi();
        return true;
    }
    if (c == 'P') {
        m_state = State::dcsHeld;
        m_string.clear();
        return true;
    }
    return false;
}

const char *VtermInputGuard::afterC1Lead(const char *next, QByteArray &out)
{
    // The engine finishes a character it began in an earlier piece of text, whatever came
    // between: a 0xC2 goes to it only with the byte that finishes it. A C1 control goes
    // nowhere; a 0xC2 cut short becomes the replacement character the engine would show.
    const auto c = static_cast<unsigned char>(*next);
    if (isC1Trail(c))
        return next + 1;
    if (c >= 0xA0 && c <= 0xBF) {
        out.append(char(c1Lead));
        out.append(char(c));
        return next + 1;
    }
    out.append("\xEF\xBF\xBD");
    return next;
}

bool VtermInputGuard::knownStatusRequest() const
{
    return m_string == "$qm" || m_string == "$qr" || m_string == "$qs" || m_string == "$q q" || m_string == "$q\"q";
}

bool VtermInputGuard::dcsByte(unsigned char c, QByteArray &out, std::vector<Held> &held)
{
    // The engine acts on one kind of device control string, a status request, and reads only
    // the last piece it was given of one: a request it knows goes to it whole, once ended; any
    // other string never reaches it (it would have done nothing with it).
    const auto finish = [&](const char *terminator) {
        const bool whole = m_state == State::dcsHeld || m_state == State::dcsHeldEscape;
        if (whole && knownStatusRequest()) {
            out.append("\x1bP");
            out.append(m_string);
            out.append(terminator);
        } else if (m_string.startsWith("$q")) {
            held.push_back(Held{out.size(), Held::unknownStatusRequest, 0});
        }
        m_state = State::ground;
    };
    if (m_state == State::dcsHeldEscape || m_state == State::dcsDroppedEscape) {
        if (c == '\\') {
            finish("\x1b\\");
            return true;
        }
        // Between the escape and its "\\" the engine skips these and acts on other controls as
        // they come, the escape still waiting; a bell, a cancel or anything else ends the string.
        if (isSkipped(c) || c == 0x1b)
            return true;
        if (c < 0x20 && c != 0x07 && !isCancel(c)) {
            out.append(char(c));
            return true;
        }
        // Any other escape ends the string unfinished (which nothing answers) and is read as it comes.
        m_state = State::escape;
        m_escapeSent = false;
        return false;
    }
    if (isSkipped(c))
        return true;
    if (isCancel(c)) {
        out.append(char(c));
        m_state = State::ground;
        return true;
    }
    if (c == 0x1b) {
        m_state = m_state == State::dcsHeld ? State::dcsHeldEscape : State::dcsDroppedEscape;
        return true;
    }
    if (c == 0x07) {
        finish("\x07");
        return true;
    }
    if (c < 0x20) {
        out.append(char(c));
        return true;
    }
    if (m_state == State::dcsHeld) {
        m_string.append(char(c));
        if (m_string.size() > maxHeldString)
            m_state = State::dcsDropped;
    }
    return true;
}

void VtermInputGuard::feed(const char *bytes, qsizetype size, QByteArray &out, std::vector<Held> &held)
{
    const char *p = bytes;
    const char *const end = bytes + std::max<qsizetype>(size, 0);
    // The next escape in the text, once looked for (before `p`: not looked for since).
    const char *nextEscape = nullptr;
    while (p < end) {
        if (m_state == State::textC1Lead) {
            // The byte after a 0xC2 that ended the last feed (the engine skips NUL and DEL
            // between the two, as everywhere).
            if (isSkipped(static_cast<unsigned char>(*p))) {
                ++p;
                continue;
            }
            m_state = State::ground;
            p = afterC1Lead(p, out);
            continue;
        }
        if (m_state == State::ground) {
            // Text and controls go on as they are, up to the next escape; of the text, the C1
            // controls (U+0080 to U+009F) are left out: the engine moves the cursor back for each,
            // past the line's start.
            if (!nextEscape || nextEscape < p) {
                nextEscape = static_cast<const char *>(std::memchr(p, esc, size_t(end - p)));
                if (!nextEscape)
                    nextEscape = end;
            }
            const auto *lead = static_cast<const char *>(std::memchr(p, c1Lead, size_t(nextEscape - p)));
            const char *stop = lead ? lead : nextEscape;
            out.append(p, stop - p);
            p = stop;
            if (p == end)
                return;
            if (p == nextEscape) {
                ++p;
                m_state = State::escape;
                m_escapeSent = false;
                continue;
            }
            const char *next = p + 1;
            while (next < end && isSkipped(static_cast<unsigned char>(*next)))
                ++next;
            if (next == end) {
                m_state = State::textC1Lead;
                return;
            }
            p = afterC1Lead(next, out);
            continue;
        }
        const auto c = static_cast<unsigned char>(*p++);
        if (m_state >= State::dcsHeld && dcsByte(c, out, held))
            continue;
        // What the engine does with these bytes is the same wherever in a sequence they come.
        if (isSkipped(c))
            continue;
        if (isCancel(c)) {
            out.append(char(c));
            m_state = State::ground;
            continue;
        }
        if (c == 0x1b) {
            // Starts a new escape, abandoning the one being read (which did nothing yet).
            m_state = State::escape;
            m_escapeSent = false;
            continue;
        }
        if (c < 0x20) {
            // Executed where it stands while the sequence goes on: it can go first.
            out.append(char(c));
            continue;
        }
        switch (m_state) {
        case State::ground:
        case State::textC1Lead:
        case State::dcsHeld:
        case State::dcsHeldEscape:
        case State::dcsDropped:
        case State::dcsDroppedEscape:
            break;
        case State::escape:
            if (opens(c, out))
                break;
            if (!m_escapeSent)
                out.append(esc);
            out.append(char(c));
            m_escapeSent = true;
            if (c >= 0x20 && c <= 0x2f)
                m_state = State::escapeIntermediate;
            else if (c >= 0x30 && c <= 0x7e)
                m_state = State::ground;
            // Any other byte the engine skips and stays in its escape, as we do.
            break;
        case State::escapeIntermediate:
            // The engine starts a control sequence or a control string here too, dropping the
            // intermediates before it (which it has already read).
            if (opens(c, out))
                break;
            out.append(char(c));
            if (c >= 0x30 && c <= 0x7e)
                m_state = State::ground;
            break;
        case State::csiLeader:
            if (c >= 0x3c && c <= 0x3f) {
                if (m_leader.size() < maxMarks)
                    m_leader.append(char(c));
                break;
            }
            m_state = State::csiParams;
            [[fallthrough]];
        case State::csiParams:
            if (c >= '0' && c <= '9') {
                if (m_params.size() <= size_t(maxHeld)) {
                    Param &param = m_params.back();
                    param.value = std::min(std::max(param.value, 0) * 10 + (c - '0'), maxValue);
                }
                break;
            }
            if (c == ';' || c == ':') {
                if (m_params.size() < size_t(maxHeld)) {
                    m_params.back().subParams = c == ':';
                    m_params.push_back(Param{});
                } else if (m_params.size() == size_t(maxHeld)) {
                    // One more stands for every parameter dropped; its digits are not kept.
                    m_params.push_back(Param{});
                }
                break;
            }
            m_state = State::csiIntermediate;
            [[fallthrough]];
        case State::csiIntermediate:
            if (c >= 0x20 && c <= 0x2f) {
                if (m_intermediates.size() < maxMarks)
                    m_intermediates.append(char(c));
                break;
            }
            if (c >= 0x40 && c <= 0x7e)
                endCsi(char(c), out, held);
            // Any other byte makes the sequence one the engine drops, with that byte.
            m_state = State::ground;
            break;
        }
    }
}

void VtermInputGuard::writeCsi(const Param *params, size_t count, char final, QByteArray &out) const
{
    out.append(esc);
    out.append('[');
    out.append(m_leader);
    for (size_t i = 0; i < count; ++i) {
        if (params[i].value >= 0) {
            char digits[8];
            int n = 0;
            int value = params[i].value;
            do {
                digits[n++] = char('0' + value % 10);
                value /= 10;
            } while (value > 0);
            while (n > 0)
                out.append(digits[--n]);
        }
        if (i + 1 < count)
            out.append(params[i].subParams ? ':' : ';');
    }
    out.append(m_intermediates);
    out.append(final);
}

void VtermInputGuard::endCsi(char final, QByteArray &out, std::vector<Held> &held)
{
    if (final == 'b' && m_leader.isEmpty() && m_intermediates.isEmpty()) {
        held.push_back(Held{out.size(), Held::repeat, std::max(m_params.front().value, 1)});
        return;
    }
    if (m_params.size() > size_t(maxHeld))
        m_params.resize(size_t(maxHeld));
    if (m_params.size() <= size_t(maxParams)) {
        writeCsi(m_params.data(), m_params.size(), final, out);
        return;
    }
    // Attributes and modes each stand alone, so a long list means the same as several short ones.
    if (m_intermediates.isEmpty() && m_leader.isEmpty() && final == 'm') {
        writeSplit(final, true, out);
        return;
    }
    if (m_intermediates.isEmpty() && (m_leader.isEmpty() || m_leader == "?") && (final == 'h' || final == 'l')) {
        writeSplit(final, false, out);
        return;
    }
    // Elsewhere the engine reads no more than its first parameters anyway.
    std::vector<Param> kept(m_params.begin(), m_params.begin() + maxParams);
    kept.back().subParams = false;
    writeCsi(kept.data(), kept.size(), final, out);
}

void VtermInputGuard::writeSplit(char final, bool colours, QByteArray &out) const
{
    const size_t count = m_params.size();
    std::vector<Param> chunk;
    size_t i = 0;
    while (i < count) {
        // One setting: a parameter with its sub-parameters, or a colour given as 38;5;n or 38;2;r;g;b.
        size_t length = 1;
        while (i + length < count && m_params[i + length - 1].subParams)
            ++length;
        const int value = m_params[i].value;
        if (colours && length == 1 && (value == 38 || value == 48 || value == 58) && i + 1 < count) {
            const int kind = m_params[i + 1].value;
            if (kind == 5)
                length = 3;
            else if (kind == 2)
                length = 5;
            length = std::min(length, count - i);
        }
        if (chunk.size() + length > size_t(maxParams) && !chunk.empty()) {
            writeCsi(chunk.data(), chunk.size(), final, out);
            chunk.clear();
        }
        const size_t taken = std::min(length, size_t(maxParams));
        chunk.insert(chunk.end(), m_params.begin() + qsizetype(i), m_params.begin() + qsizetype(i + taken));
        if (taken < length)
            chunk.back().subParams = false;
        i += length;
    }
    if (!chunk.empty())
        writeCsi(chunk.data(), chunk.size(), final, out);
}
