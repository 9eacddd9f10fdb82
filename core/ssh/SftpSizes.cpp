#include "core/ssh/SftpSizes.h"

#include <algorithm>

namespace sftp_sizes {
namespace {
// The window this side keeps open to the server, sized by the link's round trip: a download moves
// at most a window per round trip (libssh's 2 MB held one across 20 ms to 100 MB/s). The start of
// the file service (its version and its limits: about two round trips) gives the round trip; the
// window lets about 200 MB/s through it, and never less than 8 MB, which loopback copies wanted
// too (with 2 MB they waited on the window between the server's reads).
constexpr quint64 leastWindow = 8 * 1024 * 1024;
constexpr quint64 mostWindow = 16 * 1024 * 1024;
constexpr quint64 windowPerStartMs = 100 * 1000;
} // namespace

uint32_t windowFor(qint64 startMs)
{
    return uint32_t(std::clamp<quint64>(quint64(std::max<qint64>(startMs, 0)) * windowPerStartMs, leastWindow, mostWindow));
}

namespace {
// Files a folder copy keeps in flight: some per millisecond of the start's two round trips (a file
// takes two round trips to come or go), within what the server says it keeps open, less a few for
// the channel's other calls (a large file a copy keeps open between its stretches). A server that
// does not say is kept to a few dozen, which any server holds.
constexpr int leastFilesInFlight = 32;
constexpr int mostFilesInFlight = 2048;
constexpr int filesWhereUnsaid = 64;
constexpr quint64 handlesSpared = 64;
// OpenSSH's server takes some 14,000 small files a second. Across 20 ms (a start of some 45 ms)
// about 1,000 in flight kept it busiest, 1,400 less so (bursts the link and the server's window
// take in turn); across 80 ms (some 160 ms) 2,048 did better than 1,024 (0.97-1.05 of rsync's time
// against 0.87).
constexpr int filesPerStartMs = 24;
} // namespace

int filesInFlightFor(qint64 startMs, sftp_session sftp)
{
    const int files = int(std::clamp<qint64>(leastFilesInFlight + filesPerStartMs * std::max<qint64>(startMs, 0),
                                             leastFilesInFlight, mostFilesInFlight));
    if (!sftp->limits || sftp->limits->max_open_handles == 0)
        return std::min(files, filesWhereUnsaid);
    const quint64 handles = sftp->limits->max_open_handles;
    return int(std::clamp<quint64>(handles - std::min(handlesSpared, handles / 2), 1, quint64(files)));
}

namespace {
// Bytes of writes in flight: twice the server's window (the most it takes before answering some)
// within these bounds.
constexpr quint64 leastWritesInFlight = 4 * 1024 * 1024;
constexpr quint64 mostWritesInFlight = 32 * 1024 * 1024;
} // namespace

quint64 writesInFlightFor(uint32_t window)
{
    return std::clamp<quint64>(2 * quint64(window), leastWritesInFlight, mostWritesInFlight);
}
} // namespace sftp_sizes
