#pragma once

// The notification receiver shows pushes while the app is closed: it is set to start at log-in
// once this device has a push target, the first time the app runs without it. An installed
// package brings the receiver's user unit itself (enabled for every user by the package): where
// the user manager reads it, the app only starts it for this session, enabling it for this person
// when the package's enabling is not there (an install without the package's scripts). An install
// whose unit systemd does not read (another prefix) writes the person's own, as a build folder's
// app does: the receiver's own "install" writes the user unit, or the autostart entry where there
// is no user manager.

namespace ReceiverStart {
// Sets the receiver to start at log-in, as above. A profile of its own (VANTLE_HOME, as tests
// use) or VANTLE_NO_RECEIVER leaves the log-in alone.
void ensure();
// The same, whatever the environment says: for a profile whose home is its own.
void ensureInThisHome();
} // namespace ReceiverStart
