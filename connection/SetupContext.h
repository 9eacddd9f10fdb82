#pragma once

// What a server needs, as one check of Set Up found it: the plan for the chosen agents, the
// daemon release the app carries for the server's platform, or why there is none.

#include "core/ssh/SetupTypes.h"
#include "servers/DaemonReleaseSource.h"

#include <QString>

#include <optional>

struct SetupContext {
    SetupPlan plan;
    std::optional<CarriedDaemon> daemon;
    std::optional<QString> daemonProblem; // set exactly when `daemon` is none
};
