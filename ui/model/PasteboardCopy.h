#pragma once

// Copying a text for the user to paste elsewhere; a secret is marked as such and taken off the
// clipboard again after a minute when it is still there.

#include "core/Clock.h"

#include <QString>

class Pasteboard;

class PasteboardCopy {
public:
    static constexpr Duration secretLifetime = 60s;

    explicit PasteboardCopy(Pasteboard &pasteboard);
    ~PasteboardCopy();
    PasteboardCopy(const PasteboardCopy &) = delete;
    PasteboardCopy &operator=(const PasteboardCopy &) = delete;

    // Clears the clipboard, then writes the text (concealed when `sensitive`). A sensitive copy is
    // cleared `secretLifetime` later if the clipboard still holds that text; any later copy
    // replaces that wait.
    void copy(const QString &text, bool sensitive);

    bool secretPending() const { return m_secretPending; }
    // Takes a pending secret away now if the clipboard still holds it (the app is quitting: the
    // minute would never end otherwise).
    void endSecret();

private:
    void expire();

    Pasteboard &m_pasteboard;
    ClockTimer m_expiry;
    QString m_secret;
    bool m_secretPending = false;
};
