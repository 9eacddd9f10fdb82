#pragma once

#include "core/Clock.h"
#include "core/Errors.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// Timing rules and error tests of the server connection. Pure functions; the connection applies
// them on the app clock.
namespace ConnectionRules {

// Delay after a failed attempt that was neither a lost path nor a refusal: 5, 15, 60, then 120 s.
Duration otherFailureDelay(int attempts);

// Pause before a refused login is tried again: 6 s; while the network refuses connections
// 20 s doubled per refusal in a row after the first, at most 300 s.
Duration refusedLoginPause(bool refusingNetwork, int refusalsInARow);

// Retry while this device is locked: 5 s the first time, then every 60 s.
Duration unlockRetryDelay(int lockedTries);

// The servers a relay chain passes through when it runs into a loop, starting at `start` and
// ending with the first server met again; empty when the chain ends. A server whose relay is
// itself connects directly and ends the chain.
QList<QUuid> relayLoop(const QUuid &start, const std::function<std::optional<QUuid>(const QUuid &)> &relayOf);

} // namespace ConnectionRules

// A relay chain that leads back to a server already in it; found before connecting.
class RelayLoop : public UserError {
public:
    using UserError::UserError;
};
