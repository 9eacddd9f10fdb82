#pragma once

#include <QString>

#include <optional>

// One device of the user's account.
struct SyncDevice {
    QString id;
    QString name;
    QString platform; // "android" marks an Android device
    bool isThisDevice = false;
    qint64 added = 0;               // whole seconds since 1970; 0 when not recorded
    std::optional<qint64> lastSeen; // whole seconds since 1970; none when not known

    bool isAndroid() const { return platform == QLatin1String("android"); }
    bool operator==(const SyncDevice &) const = default;
};
