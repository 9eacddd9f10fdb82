#pragma once

// Parameter records shared by several daemon requests. Every record goes out as one JSON object
// whose keys are its field names in snake_case; absent optional fields are left out.

#include "connection/wire/DaemonCoders.h"
#include "connection/wire/ScheduleInfo.h"
#include "connection/wire/SessionInfo.h"

#include <QString>

#include <optional>
#include <variant>

// No parameters: sent as {}.
struct EmptyParams {
    QJsonObject toJson() const { return QJsonObject(); }
};
using NoParams = EmptyParams;

// Asks the daemon to push changes of a list from now on.
struct Watch {
    bool watch = false;
    QJsonObject toJson() const;
};

// Names only a chat.
struct SessionParams {
    QString sessionId;
    QJsonObject toJson() const;
};

// One agent option of a chat set to a value text.
struct Setting {
    QString sessionId;
    QString optionId;
    QString value;
    QJsonObject toJson() const;
};

// This device's push target, sent inside "devices.register".
struct DevicePush {
    QString gateway;
    QString targetId;
    QString secret;
    QString publicKey;
    // This device's id of the server it registers with: the daemon names the server by it in the
    // pushes it sends this device (two servers on one host share a host name).
    std::optional<QString> server;
    QJsonObject toJson() const;
    bool operator==(const DevicePush &) const = default;
};

// Registering again after a device change: never carries a push target.
struct DeviceWithoutPush {
    QString deviceId;
    QString name;
    QString publicKey;
    QJsonObject toJson() const;
};

struct BrowserActiveParams {
    QString sessionId;
    QJsonObject toJson() const;
};

// A chat's automatic compaction on the sending side: at a whole percent, left as the daemon has
// it, or turned off.
struct CompactChoice {
    struct At {
        qint64 percent;
        bool operator==(const At &) const = default;
    };
    struct Unchanged {
        bool operator==(const Unchanged &) const = default;
    };
    struct Off {
        bool operator==(const Off &) const = default;
    };
    std::variant<At, Unchanged, Off> value = Unchanged{};

    static CompactChoice at(qint64 percent) { return CompactChoice{At{percent}}; }
    static CompactChoice unchanged() { return CompactChoice{Unchanged{}}; }
    static CompactChoice off() { return CompactChoice{Off{}}; }
    bool operator==(const CompactChoice &) const = default;

    // Writes "compact_at": the percent, null when off, nothing when unchanged.
    void write(DaemonObjectWriter &writer) const;
};

// The schedule editor's record: "schedules.create" without an id, "schedules.update" with one.
struct ScheduleParams {
    std::optional<QString> scheduleId;
    QString name;
    QString agent;
    QString cwd;
    QString prompt;
    ScheduleEvery every;
    QString timeZone;
    Permissions permissions = Permissions::ask;
    StringMap config;
    bool goal = false;
    bool freshSession = false;
    bool enabled = true;
    std::optional<StringMap> keys;

    const char *method() const { return scheduleId ? "schedules.update" : "schedules.create"; }
    QJsonObject toJson() const;
};
