#pragma once

// The daemon's commands besides serving: "start" (detached, one instance), "stop", "status" and
// "install-service" (a systemd user unit that runs "vantled --foreground").

#include "vantled/daemon/DaemonOptions.h"

#include <string>

namespace service {
// Starts the daemon in the background and returns once it listens (0) or failed (1); a daemon
// that already runs is left running (0).
int start(DaemonOptions options);
// Asks the running daemon to stop and waits for it (0), or says none runs (0).
int stop(DaemonOptions options);
// Prints whether a daemon runs; 0 when one does, 3 when none does.
int status(DaemonOptions options);
// Writes ~/.config/systemd/user/vantled.service and, unless `enable` is false, enables and starts
// it with systemctl --user.
int installService(DaemonOptions options, bool enable);
// The unit's text for the executable at `program`.
std::string unitText(const std::string &program, const DaemonOptions &options, bool socketGiven, bool homeGiven);
} // namespace service
