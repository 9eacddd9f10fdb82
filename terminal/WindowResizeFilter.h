#pragma once

// Takes out of a terminal's output the xterm request by which a program could resize the window
// (ESC [ 8 ; rows ; cols t), even when it arrives split across chunks; every other byte passes in
// order. One per view of a terminal.

#include <QByteArray>

class WindowResizeFilter {
public:
    // The longest tail of a chunk carried to the next: an unfinished sequence of up to 24
    // parameter bytes after ESC [.
    static constexpr qsizetype maxParameterBytes = 24;

    QByteArray filter(const QByteArray &bytes);
    void clear() { m_held.clear(); }
    const QByteArray &held() const { return m_held; }

private:
    QByteArray m_held;
};
