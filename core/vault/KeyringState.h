#pragma once

// What the app last learnt of the desktop keyring, and the hold that keeps it from asking again.
// Once the keyring is found locked or absent (a call failed so, or the look at start saw it), calls
// to it fail at once instead of raising one unlock prompt after another; they reach it again only
// after tryAgain() (the person unlocked it, or asked to try again). Any thread; the signal comes on
// the main thread.

#include <QObject>

#include <mutex>
#include <optional>
#include <thread>

class KeyringState : public QObject {
    Q_OBJECT
public:
    enum class Status {
        unknown,   // nothing asked it yet
        available, // it answered
        locked,    // it runs but is locked, or the person turned down its prompt
        absent,    // no keyring service runs on the desktop
    };
    Q_ENUM(Status)

    static KeyringState &shared();

    Status status() const;
    // Whether calls are held back: the keyring was found locked or absent since the last tryAgain().
    bool heldBack() const;

    // A call reached the keyring and it answered.
    void answered();
    // A call (or the look at start) found it locked or absent: later calls are held back.
    void refused(Status why);
    // Lets the next call reach the keyring again; the status stays until that call says otherwise.
    void tryAgain();
    // Holds calls back until the app's window is on screen (the first call may start the keyring
    // and raise its prompt, which must not keep the window from showing); the status stays
    // unknown, so nothing says the keyring is unavailable. tryAgain() ends it.
    void deferUntilWindow();
    // Whether calls wait for the window (deferUntilWindow() and no tryAgain() since).
    bool deferred() const;
    // Ends the wait for the window for the calling thread alone: its calls reach the keyring (and
    // may raise its one prompt) while every other call is still held back, until it refuses (then
    // all are held back) or its pass is done (passDone(): then all go through when it answered).
    // tryAgain() ends it too.
    void letThroughOnlyThisThread();
    // The thread let through is done: when the keyring neither answered nor refused it (it was
    // not asked), calls go through again unless the keyring was found locked or absent before.
    void passDone();

    // Back to unknown with nothing held back (tests).
    void reset();

Q_SIGNALS:
    void statusChanged();

private:
    KeyringState();
    void set(Status status, bool hold);

    mutable std::mutex m_lock;
    Status m_status = Status::unknown;
    bool m_heldBack = false;
    bool m_deferred = false;
    std::optional<std::thread::id> m_sole;
};
