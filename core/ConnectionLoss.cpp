/*
 * Sorts a stored exception into link lost or not by rethrowing it and letting the catch clauses
 * pick by type. The second test is the narrower one: a failed connect, a system error or a telling
 * message counts as a lost link, but not as an unreachable daemon.
 */
#include "core/ConnectionLoss.h"

#include "core/Deadline.h"
#include "core/Errors.h"

#include <algorithm>
#include <iterator>
#include <system_error>

bool isConnectionLost(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CallTimedOut &) {
        // CallTimedOut derives from UserError, not from CoreError, so the next clause would not
        // catch it.
        return true;
    } catch (const CoreError &e) {
        switch (e.kind()) {
        case CoreError::Kind::connectionFailed:
        case CoreError::Kind::notConnected:
            return true;
        case CoreError::Kind::failed:
        case CoreError::Kind::ssh: {
            static const char *const words[] = {"timed out",  "timeout",       "reset",      "broken pipe", "closed",
                                                "disconnect", "not connected", "send error", "network",     "unreachable",
                                                "no route",   "host is down",  "os error",   "relay"};
            // Matched as substrings of lowercased text, so a word added above must be lowercase:
            // "Connection Reset" becomes "connection reset" and matches "reset".
            const QString text = e.text().toLower();
            return std::any_of(std::begin(words), std::end(words),
                               [&](const char *w) { return text.contains(QLatin1String(w)); });
        }
        default:
            return false;
        }
    } catch (const std::system_error &) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isDaemonUnreachable(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CallTimedOut &) {
        return true;
    } catch (const CoreError &e) {
        return e.kind() == CoreError::Kind::notConnected;
    } catch (...) {
        return false;
    }
}
