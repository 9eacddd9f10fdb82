#pragma once

// The one place that words the core layer's errors: every connection, login, key, port and account
// failure reads as the same single sentence everywhere in the app.

#include "servers/ServerSystem.h"

#include <QString>

#include <exception>
#include <optional>

// The sentence shown for `error`. `serverName` is the server's display name; `host` the host as the
// server record or the add-server form holds it (spaces and brackets allowed); `port` the port that
// was tried, which a refused connection names with the address. A refused connection to this
// computer (a loopback address or name, or its own host name) names no other system's switch.
// `system` is what the server's record knows of its machine: a refused connection to a server
// known to be a Mac names Remote Login only, one known to be another system names only its SSH
// server; without it (or of kind "other") both are named.
QString describeConnectionError(const std::exception &error, const std::optional<QString> &serverName = std::nullopt,
                                const std::optional<QString> &host = std::nullopt, std::optional<quint16> port = std::nullopt,
                                const std::optional<ServerSystem> &system = std::nullopt);
QString describeConnectionError(const std::exception_ptr &error, const std::optional<QString> &serverName = std::nullopt,
                                const std::optional<QString> &host = std::nullopt, std::optional<quint16> port = std::nullopt,
                                const std::optional<ServerSystem> &system = std::nullopt);
