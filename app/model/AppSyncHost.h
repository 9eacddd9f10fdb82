#pragma once

// Account sync's view of the app model: this device's SSH keys for key requests, and the clearing
// of everything synced when it leaves the account.

#include "account/SyncHost.h"

class AppModel;

class AppSyncHost final : public SyncHost {
public:
    explicit AppSyncHost(AppModel &app) : m_app(app) {}

    QList<ManagedKey> sshKeys() const override;
    QSet<QString> heldKeys() const override;
    std::optional<QString> privateKeyText(const QString &fingerprint) const override;
    std::optional<QString> fingerprintOf(const QString &privateKeyText) const override;
    QCoro::Task<void> clearSyncedData() override;
    QCoro::Task<void> reconcileAfterSync() override;

private:
    AppModel &m_app;
};
