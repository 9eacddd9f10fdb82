#pragma once

#include <QString>

// One device of the user's account.
struct SyncDevice {
    QString id;
    QString name;
    QString platform; // "android" marks an Android device
    bool isThisDevice = false;

    bool isAndroid() const { return platform == QLatin1String("android"); }
    bool operator==(const SyncDevice &) const = default;
};
