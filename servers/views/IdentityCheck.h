#pragma once

// The sheet that checks a server's changed host identity: it fetches the key the server presents
// now (through its relay when it has one), shows its fingerprint beside the pinned one with the
// command that prints the key's fingerprint on the server, and once the user confirms, pins the
// new key and connects again. The record is the one the sheet opened with.

#include "core/ssh/SshTypes.h"
#include "core/TaskHandle.h"
#include "servers/Server.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppModel;

class IdentityCheck : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY serverIDChanged)
    Q_PROPERTY(QString name READ name NOTIFY serverIDChanged)
    Q_PROPERTY(QString pinned READ pinned NOTIFY serverIDChanged)
    Q_PROPERTY(bool fetched READ fetched NOTIFY changed)
    Q_PROPERTY(QString presented READ presented NOTIFY changed)
    Q_PROPERTY(QString keyType READ keyType NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(bool matches READ matches NOTIFY changed)
    // "It Matches" can be chosen: a new identity is at hand and nothing runs.
    Q_PROPERTY(bool canTrust READ canTrust NOTIFY changed)
    // "ssh-keygen -lf <the host key file of the key's type>"
    Q_PROPERTY(QString command READ command NOTIFY changed)

public:
    explicit IdentityCheck(QObject *parent = nullptr);
    ~IdentityCheck() override;

    // The host key file of a key type: ed25519, else ecdsa, else rsa.
    static QString hostKeyFile(const QString &keyType);

    QString serverID() const;
    void setServerID(const QString &id);
    QString name() const { return m_server ? m_server->name : QString(); }
    QString pinned() const { return m_server ? m_server->hostKeyFingerprint : QString(); }
    bool fetched() const { return m_now.has_value(); }
    QString presented() const { return m_now ? m_now->fingerprint : QString(); }
    QString keyType() const { return m_now ? m_now->keyType : QString(); }
    QString problem() const { return m_problem.value_or(QString()); }
    bool working() const { return m_working; }
    bool matches() const;
    bool canTrust() const;
    QString command() const;

    // Pins the new identity and connects again; `trusted` follows when it is done, or the problem
    // shows and the sheet stays.
    Q_INVOKABLE void trust();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void serverIDChanged();
    void changed();
    void trusted();

private:
    void fetch();

    AppModel *m_app = nullptr;
    std::optional<Server> m_server;
    QString m_pendingID;
    std::optional<HostIdentity> m_now;
    std::optional<QString> m_problem;
    bool m_working = false;
    std::optional<TaskHandle> m_fetching;
};
