#pragma once

// What account sync needs of the app around it, which sits a layer above: this device's SSH keys
// for other devices' key requests, the clearing of everything synced at sign-out, and the relay's
// reconciliation after a clean sync.
// The app model implements it; tests give their own.

#include "servers/ManagedKey.h"
#include "servers/Server.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

class SyncHost {
public:
    virtual ~SyncHost() = default;
    virtual QList<ManagedKey> sshKeys() const = 0;
    // The fingerprints whose private half this device holds.
    virtual QSet<QString> heldKeys() const = 0;
    // The private key text of a software key held here; none when there is none. Throws the
    // vault's failure.
    virtual std::optional<QString> privateKeyText(const QString &fingerprint) const = 0;
    // The fingerprint of a private key text; none when it is no key.
    virtual std::optional<QString> fingerprintOf(const QString &privateKeyText) const = 0;
    // Removes from this device everything account sync brought to it. Never throws.
    virtual QCoro::Task<void> clearSyncedData() = 0;
    // After a sync run without failed steps.
    virtual QCoro::Task<void> reconcileAfterSync() = 0;
};
