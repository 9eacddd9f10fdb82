#pragma once

// The SSH Keys page: the user's keys as cards (this device's own key first), the old device keys
// in a section of their own with their removal alert, the library's problem, and the sheets the
// page opens (create, import, a key's details). It keeps no copy of the keys: every reading comes
// from the key library and the account's device list as they are now. Main thread only.

#include "servers/ManagedKey.h"
#include "servers/screens/keys/KeyActions.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

class CreateKeyForm;
class ImportKeyForm;
class KeyDetail;
class KeyServersForm;
class ServerStore;
class SshKeyLibrary;
class SyncService;

class KeysPage : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("servers/screens/keys/CreateKeyForm.h")
    Q_MOC_INCLUDE("servers/screens/keys/ImportKeyForm.h")
    Q_MOC_INCLUDE("servers/screens/keys/KeyDetail.h")
    Q_MOC_INCLUDE("servers/screens/keys/KeyServersForm.h")
    // [{fingerprint, name, symbol, held, chip, typeLine, holderLine, serverLine, old, onServers}]
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(QVariantList oldCards READ oldCards NOTIFY changed)
    // "Remove 2 Unused"; empty while no old device key is unused.
    Q_PROPERTY(QString removeUnusedTitle READ removeUnusedTitle NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool confirmingRemoval READ confirmingRemoval NOTIFY changed)
    Q_PROPERTY(QString removalTitle READ removalTitle NOTIFY changed)
    Q_PROPERTY(CreateKeyForm *creating READ creating NOTIFY sheetChanged)
    Q_PROPERTY(ImportKeyForm *importing READ importing NOTIFY sheetChanged)
    Q_PROPERTY(KeyDetail *shown READ shown NOTIFY sheetChanged)
    // An old device key's "Remove from Servers…".
    Q_PROPERTY(KeyServersForm *unserving READ unserving NOTIFY sheetChanged)

public:
    // `thisDeviceLabel` names this device among a key's holders; `deviceName` starts a new key's name.
    KeysPage(SshKeyLibrary *library, SyncService *sync, ServerStore *store, QString thisDeviceLabel, QString deviceName,
             QObject *parent = nullptr);

    QVariantList cards() const;
    QVariantList oldCards() const;
    QString removeUnusedTitle() const;
    QString problem() const;
    bool confirmingRemoval() const { return !m_removingOld.isEmpty(); }
    QString removalTitle() const;
    CreateKeyForm *creating() const;
    ImportKeyForm *importing() const;
    KeyDetail *shown() const;
    KeyServersForm *unserving() const;

    // How the sheets reach servers and the owner check.
    void setActions(KeyActions actions) { m_actions = std::move(actions); }

    // The facts one card shows of a key.
    QVariantMap card(const ManagedKey &key, bool old) const;

    Q_INVOKABLE void askToRemoveUnused();
    // An old key's button: "Remove from Servers…" while a server lists it, else "Remove".
    Q_INVOKABLE void askToRemoveOld(const QString &fingerprint);
    Q_INVOKABLE void confirmRemoval();
    Q_INVOKABLE void cancelRemoval();
    Q_INVOKABLE QString publicLine(const QString &fingerprint) const;

    // The sheets: each starts fresh and is dropped when it goes, by any path.
    Q_INVOKABLE void startCreating();
    Q_INVOKABLE void startImporting();
    Q_INVOKABLE void showDetails(const QString &fingerprint);
    Q_INVOKABLE void sheetDismissed();

Q_SIGNALS:
    void changed();
    void sheetChanged();

private:
    QPointer<SshKeyLibrary> m_library;
    QPointer<SyncService> m_sync;
    QPointer<ServerStore> m_store;
    QString m_thisDeviceLabel;
    QString m_deviceName;
    KeyActions m_actions;
    QList<ManagedKey> m_removingOld;
    QPointer<CreateKeyForm> m_creating;
    QPointer<ImportKeyForm> m_importing;
    QPointer<KeyDetail> m_shown;
    QPointer<KeyServersForm> m_unserving;
};
