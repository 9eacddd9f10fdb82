#pragma once

// Which D-Bus buses the desktop watchers and notifications talk to: the session bus (screen
// saver, notifications) and the system bus (the login manager). An empty address means the
// user's own bus; tests hand in private buses they started.

#include <QString>

struct DesktopBuses {
    QString session;
    QString system;

    bool operator==(const DesktopBuses &) const = default;
};
