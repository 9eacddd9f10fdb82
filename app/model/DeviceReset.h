#pragma once

// Resetting this device: leaves the account (or clears what it would have cleared), stops the
// forwards and connections, stops the tunnel, deletes the app's keyring items, removes its data
// folder, empties its caches and private temporary folder, deletes its settings, and quits. The
// account and the servers are not touched. What it acts on and the system calls it makes are
// fields, so that each step can be watched; the steps themselves are fixed.

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AppModel;
class TunnelController;

struct DeviceReset {
    // Deletes every keyring item of a service in an access group (none: the default). Throws.
    std::function<void(const QString &, const std::optional<QString> &)> deleteKeychain;
    QStringList keychainServices;
    QList<std::optional<QString>> accessGroups;
    // Removed whole.
    QStringList folders;
    // Their contents removed, the folders kept.
    QStringList emptied;
    // Settings files, each deleted (the app's own is cleared in memory as well).
    QStringList defaultsDomains;
    // Stops the tunnel and removes what the app set up for it.
    std::function<QCoro::Task<void>(TunnelController &)> removeVPN;
    // Asks the application to quit.
    std::function<void()> quit;

    // The standard settings: the app's keyring services, its data folder, its caches and private
    // temporary folder (never the person's own Documents or the shared temporary folder), its
    // settings file, the tunnel's stop and the application's quit.
    static DeviceReset standard();

    // Steps 1 to 10; never returns to a running app in practice: it ends by quitting.
    QCoro::Task<void> run(AppModel &app) const;
    // Steps 5 to 9: keyring, folders, emptied folders, settings, flush. No failure stops them.
    void erase() const;
};
