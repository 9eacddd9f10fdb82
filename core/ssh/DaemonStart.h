#pragma once

// Starting the daemon that Set Up installed when it isn't running: through its systemd user
// service where one is enabled, else detached with "vantled start" (one instance, by its pid
// file). The script prints the socket's path when a socket is there, as `parsePath` reads it.

#include <QByteArray>
#include <QString>

#include <optional>

namespace daemon_start {
QByteArray script();
std::optional<QString> parsePath(const QByteArray &output);
} // namespace daemon_start
