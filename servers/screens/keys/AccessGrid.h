#pragma once

// The access grid: one row per saved server (by name), one column per key (in the key list's
// order), each cell saying whether the server's last check lists the key. A click asks first,
// then installs or removes the key over the server's connection; a removal refused as a possible
// lock-out asks again before it is forced. Changes on different cells may run at once. Main thread.

#include "servers/ManagedKey.h"
#include "servers/Server.h"
#include "servers/screens/keys/KeyActions.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <optional>

class ServerStore;
class SshKeyLibrary;
class SyncService;

class AccessGrid : public QObject {
    Q_OBJECT
    // [{fingerprint, name, tooltip}]
    Q_PROPERTY(QVariantList columns READ columns NOTIFY changed)
    // [{id, name, checkText, cells: [{fingerprint, symbol: "installed" | "unchecked" | "absent", working, tooltip}]}]
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool asking READ asking NOTIFY changed)
    Q_PROPERTY(QString askTitle READ askTitle NOTIFY changed)
    Q_PROPERTY(QString askMessage READ askMessage NOTIFY changed)
    Q_PROPERTY(bool askRemoves READ askRemoves NOTIFY changed)
    Q_PROPERTY(bool lockedOut READ lockedOut NOTIFY changed)
    Q_PROPERTY(QString lockoutMessage READ lockoutMessage NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    // One requested cell change; `installed` means the change removes the key.
    struct Change {
        Server server;
        ManagedKey key;
        bool installed = false;
        QString id() const;
    };

    AccessGrid(SshKeyLibrary *library, SyncService *sync, ServerStore *store, KeyActions actions, QObject *parent = nullptr);

    QList<ManagedKey> keys() const;
    QList<Server> servers() const;
    QVariantList columns() const;
    QVariantList rows() const;
    bool asking() const { return m_pending.has_value(); }
    QString askTitle() const;
    QString askMessage() const;
    bool askRemoves() const { return m_pending && m_pending->installed; }
    bool lockedOut() const { return m_lockout.has_value(); }
    QString lockoutMessage() const { return m_lockoutMessage; }
    QString problem() const { return m_problem; }
    const QSet<QString> &working() const { return m_working; }

    // A click on a cell: the change waits in the dialog.
    Q_INVOKABLE void ask(const QString &serverID, const QString &fingerprint);
    Q_INVOKABLE void cancel();
    // "Install" / "Remove" in the dialog, and "Remove Anyway" in the lock-out dialog.
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void removeAnyway();
    Q_INVOKABLE void cancelLockout();
    QCoro::Task<void> apply(Change change, bool force);

Q_SIGNALS:
    void changed();

private:
    void start(Change change, bool force);

    QPointer<SshKeyLibrary> m_library;
    QPointer<SyncService> m_sync;
    QPointer<ServerStore> m_store;
    KeyActions m_actions;
    std::optional<Change> m_pending;
    std::optional<Change> m_lockout;
    QString m_lockoutMessage;
    QSet<QString> m_working;
    QString m_problem;
};
