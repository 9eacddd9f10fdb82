#pragma once

// How much an SFTP channel keeps in flight, sized by the link it finds: the start of the file
// service (its version and its limits, about two round trips) gives the round trip, the server
// its limits.

#include <QtGlobal>

#include <libssh/sftp.h>

#include <cstdint>

namespace sftp_sizes {
// The window this side keeps open to the server.
uint32_t windowFor(qint64 startMs);
// Files a folder copy keeps open on the server together.
int filesInFlightFor(qint64 startMs, sftp_session sftp);
// Bytes of writes in flight, given the server's window.
quint64 writesInFlightFor(uint32_t window);
} // namespace sftp_sizes
