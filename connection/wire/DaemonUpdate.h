#pragma once

// The daemon's self-update state: the parameters of the "update" notification and the reply of
// "update.get", "update.now" and "update.set" (a null reply is no record).

#include "connection/wire/DaemonCoders.h"

#include <QString>

#include <optional>

struct DaemonUpdate {
    // One update attempt of the daemon.
    struct Attempt {
        std::optional<qint64> at;
        std::optional<QString> from;
        std::optional<QString> to;
        bool ok = false;
        // A machine word for why it failed ("no_service" is the one the app acts on).
        std::optional<QString> reason;
        // The daemon's sentence about the attempt, shown to the user.
        std::optional<QString> message;

        static Attempt fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        bool operator==(const Attempt &) const = default;
    };

    bool automatic = false; // "auto"
    std::optional<QString> version;
    std::optional<QString> available;
    std::optional<qint64> checkedAt;
    std::optional<Attempt> last;

    static DaemonUpdate fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    bool operator==(const DaemonUpdate &) const = default;
};
