/*
 * Holds the edits of the rename sheet and carries out the rename: first in the key library, then
 * server by server through the addKey action. The library step must succeed before any server is
 * touched. Since the form may be destroyed while a server is awaited, run() works from copies and
 * checks a weak pointer before it touches a member again.
 */
#include "servers/screens/keys/RenameKeyForm.h"

#include "core/TaskHandle.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/screens/keys/KeyTexts.h"

RenameKeyForm::RenameKeyForm(SshKeyLibrary *library, ServerStore *store, KeyActions actions, ManagedKey key, QObject *parent)
    : QObject(parent),
      m_library(library),
      m_store(store),
      m_actions(std::move(actions)),
      m_key(std::move(key)),
      m_name(m_key.name)
{
    if (library)
        connect(library, &SshKeyLibrary::accessChanged, this, &RenameKeyForm::changed);
    if (store)
        connect(store, &ServerStore::serversChanged, this, &RenameKeyForm::changed);
}

void RenameKeyForm::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void RenameKeyForm::setUpdateServers(bool value)
{
    if (value == m_updateServers)
        return;
    m_updateServers = value;
    Q_EMIT changed();
}

QList<Server> RenameKeyForm::servers() const
{
    QList<Server> out;
    if (!m_library || !m_store)
        return out;
    // An id that the store no longer has is skipped, so the footer's count covers saved servers
    // only.
    for (const auto &id : m_library->serversWithKey(m_key.fingerprint))
        if (const auto server = m_store->server(id))
            out.append(*server);
    return out;
}

QString RenameKeyForm::footer() const
{
    return keytexts::renameFooter(servers().size());
}

QCoro::Task<void> RenameKeyForm::run()
{
    if (!m_library || !canRename())
        co_return;
    // The servers as drawn when Rename was pressed; what the run needs is copied, so that it goes
    // on when the sheet closes.
    const QList<Server> targets = m_updateServers ? servers() : QList<Server>();
    QPointer<RenameKeyForm> self(this);
    const KeyActions actions = m_actions;
    m_working = true;
    m_problems.clear();
    Q_EMIT changed();

    ManagedKey renamed;
    try {
        // A failure here ends the run with one problem and no server changed.
        renamed = m_library->rename(m_key, m_name);
    } catch (const std::exception &error) {
        m_problems = {describeConnectionError(error)};
        m_working = false;
        Q_EMIT changed();
        co_return;
    }
    // Another run after a server failure starts from the key as renamed.
    m_key = renamed;

    QStringList problems;
    for (const Server &server : targets) {
        try {
            co_await actions.addKey(server.id, renamed.publicLine);
        } catch (const std::exception &error) {
            problems.append(server.name + QStringLiteral(": ") + describeConnectionError(error, server.name));
        }
        // Failures appear as they happen; with the form gone, the loop still goes on to the
        // remaining servers.
        if (self) {
            self->m_problems = problems;
            Q_EMIT self->changed();
        }
    }
    if (!self)
        co_return;
    m_problems = problems;
    m_working = false;
    Q_EMIT changed();
    // With any failure the sheet stays open to show it.
    if (problems.isEmpty())
        Q_EMIT finished();
}

void RenameKeyForm::rename()
{
    QPointer<RenameKeyForm> self(this);
    startTask("renaming a key", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->run();
    });
}
