#pragma once

// Follows a terminal's output for the private modes the app itself needs to know of: whether the
// program switched bracketed paste on (ESC [ ? 2004 h) or off (ESC [ ? 2004 l). Sequences may be
// split across chunks; a full reset (ESC c) turns the mode off.

#include <QByteArray>

class PrivateModeScanner {
public:
    // Reads one chunk of output.
    void feed(const QByteArray &bytes);
    // Back to a fresh terminal (a full replay follows).
    void reset();

    bool bracketedPaste() const { return m_bracketedPaste; }

private:
    enum class State { ground, escape, csiStart, privateParams, otherCsi };
    void finishPrivate(char final);

    State m_state = State::ground;
    QByteArray m_params;
    bool m_bracketedPaste = false;
};
