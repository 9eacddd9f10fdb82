#pragma once

// Looks at the desktop keyring over the session bus without asking it for anything that would
// raise a prompt, and asks it to unlock when the person wants to. The Secret Service
// (org.freedesktop.secrets) is the keyring of GNOME and most other desktops; KDE's wallet is
// what qtkeychain uses on KDE, and the probe then says nothing.

#include "core/platform/DesktopBuses.h"

#include <QObject>

#include <functional>

namespace KeyringProbe {

enum class Finding {
    unknown,  // nothing says it can't be used: the first call will tell
    unlocked, // the Secret Service runs and its default keyring is unlocked
    locked,   // the Secret Service runs and its default keyring is locked
    absent,   // no keyring service runs or can be started
};

// Asks the bus who owns the keyring's name and whether its default collection is locked; each
// question waits at most `timeoutMs`. On a KDE desktop, or where the keyring can be started on
// demand but isn't running, it is `unknown`.
Finding look(const DesktopBuses &buses = {}, int timeoutMs = 1000);

// Asks the Secret Service to unlock its default collection; the keyring shows its own prompt.
// `done` runs on the thread of `context` with whether it is unlocked now (false when the person
// turned the prompt down, or there is no keyring). Nothing runs when `context` is gone by then.
void unlock(QObject *context, std::function<void(bool unlocked)> done, const DesktopBuses &buses = {});

} // namespace KeyringProbe
