/*
 * Reads terminal output byte by byte and remembers whether bracketed paste is on. feed() moves a
 * small state machine from plain text through ESC and the opening bracket into a private parameter
 * list or some other sequence, and finishPrivate() applies a completed list to the flag. State and
 * collected parameters are members, so a sequence cut between two chunks is picked up where it
 * stopped.
 */
#include "terminal/PrivateModeScanner.h"

#include <QList>

namespace {
// The longest parameter text kept; a longer one is not a mode list this scanner cares about.
constexpr qsizetype maxParams = 64;
} // namespace

void PrivateModeScanner::reset()
{
    m_state = State::ground;
    m_params.clear();
    m_bracketedPaste = false;
}

void PrivateModeScanner::feed(const QByteArray &bytes)
{
    for (const char c : bytes) {
        switch (m_state) {
        case State::ground:
            if (c == '\x1b')
                m_state = State::escape;
            break;
        case State::escape:
            if (c == '[') {
                m_state = State::csiStart;
            } else if (c == 'c') {
                reset();
            } else {
                m_state = c == '\x1b' ? State::escape : State::ground;
            }
            break;
        case State::csiStart:
            if (c == '?') {
                m_params.clear();
                m_state = State::privateParams;
            } else if (c >= 0x40 && c <= 0x7e) {
                m_state = State::ground;
            } else {
                m_state = c == '\x1b' ? State::escape : State::otherCsi;
            }
            break;
        case State::privateParams:
            if ((c >= '0' && c <= '9') || c == ';') {
                // Characters past the limit are dropped but the state stays, so the sequence's
                // final byte is still recognised.
                if (m_params.size() < maxParams)
                    m_params.append(c);
            } else if (c >= 0x40 && c <= 0x7e) {
                finishPrivate(c);
                m_state = State::ground;
            } else {
                m_state = c == '\x1b' ? State::escape : State::otherCsi;
            }
            break;
        case State::otherCsi:
            if (c >= 0x40 && c <= 0x7e)
                m_state = State::ground;
            else if (c == '\x1b')
                m_state = State::escape;
            break;
        }
    }
}

void PrivateModeScanner::finishPrivate(char final)
{
    if (final != 'h' && final != 'l')
        return;
    // One sequence can carry several modes: "1;2004" with a final h splits into two entries, and
    // the second turns the flag on.
    for (const QByteArray &mode : m_params.split(';'))
        if (mode == "2004")
            m_bracketedPaste = final == 'h';
}
