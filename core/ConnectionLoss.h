#pragma once

// Whether a failure means that the link to a server, or to its daemon, is gone.

#include <exception>

// True when the error means the link to the server is lost: a call that timed out, a failed
// connect of any kind, no connection, a core message naming a lost link, a system error.
bool isConnectionLost(const std::exception_ptr &error);

// True when the error means the daemon link is gone: a call that timed out, or no daemon session.
bool isDaemonUnreachable(const std::exception_ptr &error);
