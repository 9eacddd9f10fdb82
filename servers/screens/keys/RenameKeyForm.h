#pragma once

// The rename sheet of a key: the new name (cleaned by the key library to one line without CR, NUL
// or other line separators before it can reach any authorized_keys), whether to rewrite the key's
// line on the servers whose last check lists it, and the failures of the last run, one per server.
// A run goes on when the sheet closes. Main thread.

#include "servers/ManagedKey.h"
#include "servers/screens/keys/KeyActions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

class ServerStore;
class SshKeyLibrary;
struct Server;

class RenameKeyForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt CONSTANT)
    Q_PROPERTY(bool canRename READ canRename NOTIFY changed)
    Q_PROPERTY(bool hasServers READ hasServers NOTIFY changed)
    Q_PROPERTY(bool updateServers READ updateServers WRITE setUpdateServers NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QStringList problems READ problems NOTIFY changed)

public:
    RenameKeyForm(SshKeyLibrary *library, ServerStore *store, KeyActions actions, ManagedKey key, QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString prompt() const { return m_key.name; }
    bool canRename() const { return !m_name.trimmed().isEmpty() && !m_working; }
    // The saved servers whose last check lists the key, in the library's order.
    QList<Server> servers() const;
    bool hasServers() const { return !servers().isEmpty(); }
    bool updateServers() const { return m_updateServers; }
    void setUpdateServers(bool value);
    QString footer() const;
    bool working() const { return m_working; }
    QStringList problems() const { return m_problems; }

    // "Rename": renames the key here, then rewrites its line on each listed server in turn (one
    // server's failure does not stop the others); finished() when nothing failed.
    QCoro::Task<void> run();
    Q_INVOKABLE void rename();

Q_SIGNALS:
    void changed();
    void finished();

private:
    QPointer<SshKeyLibrary> m_library;
    QPointer<ServerStore> m_store;
    KeyActions m_actions;
    ManagedKey m_key;
    QString m_name;
    bool m_updateServers = true;
    bool m_working = false;
    QStringList m_problems;
};
