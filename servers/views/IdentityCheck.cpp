/*
 * Compares a server's pinned host key fingerprint with the one it presents now, and pins the new
 * one on request. Setting the ID or completing the component copies the server's record and starts
 * fetch, which fills m_now or m_problem; trust then works from m_now. Both run as tasks that hold
 * this object through a QPointer and check it after a wait before touching it. The app model is
 * looked up in componentComplete, so an ID set earlier waits in m_pendingID.
 */
#include "servers/views/IdentityCheck.h"

#include "app/model/AppModel.h"
#include "core/Json.h"
#include "core/ssh/SshLogins.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

#include <QPointer>

IdentityCheck::IdentityCheck(QObject *parent) : QObject(parent) {}

IdentityCheck::~IdentityCheck()
{
    // Only the fetch ends with this object; a running trust task has its own copies and goes on.
    if (m_fetching)
        m_fetching->cancel();
}

// Matches by substring: "ecdsa-sha2-nistp256" gives the ecdsa file, and a type that names neither
// ed25519 nor ecdsa gives the rsa one.
QString IdentityCheck::hostKeyFile(const QString &keyType)
{
    if (keyType.contains(QLatin1String("ed25519")))
        return QStringLiteral("/etc/ssh/ssh_host_ed25519_key.pub");
    if (keyType.contains(QLatin1String("ecdsa")))
        return QStringLiteral("/etc/ssh/ssh_host_ecdsa_key.pub");
    return QStringLiteral("/etc/ssh/ssh_host_rsa_key.pub");
}

// Without a record, because it was not looked up yet or not found, the ID reads back as it was
// set.
QString IdentityCheck::serverID() const
{
    return m_server ? uuidText(m_server->id) : m_pendingID;
}

void IdentityCheck::setServerID(const QString &id)
{
    if (id == serverID())
        return;
    m_pendingID = id;
    if (m_app) {
        // An unknown ID leaves no record; fetch then only clears the previous server's results.
        m_server = m_app->store().server(parseUuid(id));
        fetch();
    }
    Q_EMIT serverIDChanged();
}

void IdentityCheck::componentComplete()
{
    m_app = EngineApp::of(this);
    if (m_app)
        m_server = m_app->store().server(parseUuid(m_pendingID));
    Q_EMIT serverIDChanged();
    fetch();
}

bool IdentityCheck::matches() const
{
    return m_now && m_server && m_now->fingerprint == m_server->hostKeyFingerprint;
}

bool IdentityCheck::canTrust() const
{
    return m_now && !matches() && !m_working;
}

QString IdentityCheck::command() const
{
    return m_now ? QStringLiteral("ssh-keygen -lf ") + hostKeyFile(m_now->keyType) : QString();
}

void IdentityCheck::fetch()
{
    // The cancelled task checks its handle after each wait, so a late answer for the previous
    // server can't overwrite the new results.
    if (m_fetching)
        m_fetching->cancel();
    m_now.reset();
    m_problem.reset();
    Q_EMIT changed();
    if (!m_app || !m_server)
        return;
    QPointer<IdentityCheck> self(this);
    QPointer<AppModel> app(m_app);
    // The task works on a copy, since m_server may be replaced while it waits.
    const Server server = *m_server;
    m_fetching = startTask("fetching a host identity", [self, app, server](TaskHandle handle) -> QCoro::Task<void> {
        // Declared outside the try block so that the relay session is held until the task ends,
        // not just while connecting.
        std::shared_ptr<SshSession> relay;
        try {
            if (server.viaID && app)
                relay = co_await app->connect(*server.viaID);
            if (!self || handle.isCancelled())
                co_return;
            const HostIdentity identity = co_await fetchHostKey(server.host, server.port, relay);
            if (!self || handle.isCancelled())
                co_return;
            self->m_now = identity;
        } catch (const std::exception &error) {
            if (!self || handle.isCancelled())
                co_return;
            self->m_problem = describeConnectionError(error, server.name, server.host, std::nullopt, server.system);
        }
        Q_EMIT self->changed();
    });
}

void IdentityCheck::trust()
{
    // The m_working test keeps a second call from starting another task while the first one runs.
    if (!m_now || !m_server || !m_app || m_working)
        return;
    m_working = true;
    Q_EMIT changed();
    QPointer<IdentityCheck> self(this);
    QPointer<AppModel> app(m_app);
    const HostIdentity identity = *m_now;
    const Server server = *m_server;
    // Not tied to the sheet: the reconnect it starts runs to its end.
    startTask("trusting a new host identity", [self, app, identity, server](TaskHandle) -> QCoro::Task<void> {
        std::optional<QString> problem;
        try {
            if (app)
                co_await app->trustHostKey(identity.hostKey, identity.fingerprint, server.id);
        } catch (const std::exception &error) {
            problem = describeConnectionError(error, server.name);
        }
        if (!self)
            co_return;
        // Cleared before the signal, so that bindings reading canTrust and working on it see the
        // finished state.
        self->m_working = false;
        if (problem)
            self->m_problem = problem;
        Q_EMIT self->changed();
        if (!problem)
            Q_EMIT self->trusted();
    });
}
