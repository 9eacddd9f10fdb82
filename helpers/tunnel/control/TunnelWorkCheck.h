#pragma once

// Checks a work handed to the helper before any of it is used: hosts, users, ports, labels and
// forwards must be well formed, since hosts and labels reach the resolver, SSH and DNS answers.

#include "core/tunnel/TunnelWork.h"

#include <optional>

// The reason the work is refused; none when it may be used.
std::optional<QString> tunnelWorkProblem(const TunnelWork &work);
